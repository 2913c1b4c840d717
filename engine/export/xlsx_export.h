#pragma once

#include "engine/export/export_format.h"
#include "engine/export/xlsx_workbook.h"
#include "engine/jobs/error.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace quorvello::exports {

inline constexpr std::size_t kWorkbookTables = 20;
inline constexpr std::size_t kSheetRows = 1'000;
inline constexpr std::size_t kSheetColumns = 32;
inline constexpr std::size_t kCellCharacters = 32'767;
inline constexpr std::string_view kWorkbookTablesMessage =
    "Workbook export supports up to 20 tables.";
inline constexpr std::string_view kSheetSizeMessage =
    "Tables support up to 1,000 rows and 32 columns.";
inline constexpr std::string_view kCellSizeMessage =
    "An Excel cell exceeds 32,767 characters. Split long paragraphs before exporting.";

/// Column letters of a 1-based column: 1 → "A", 26 → "Z", 27 → "AA", 32 → "AF".
[[nodiscard]] std::string column_letters(std::size_t column);

/// A sheet name as written: [ ] : * ? / \ become spaces, then trimmed, leading and trailing
/// apostrophes removed, the first 24 code points kept, "Sheet" when nothing is left.
[[nodiscard]] std::string clean_sheet_name(std::string_view name);

/// The XLSX package of a workbook model: inline-string cells only, sheet names cleaned and
/// made unique without regard to case (" 2", " 3"… appended), packed with Deflate. Fails with
/// one sentence when the model breaks a limit (20 sheets, 1,000 rows, 32 columns, 32,767
/// code points per cell); nothing is written then.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, jobs::Error>
workbook_package(const std::vector<Worksheet> &sheets);

/// The workbook export of Markdown `text`: workbook_model then workbook_package.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, jobs::Error>
workbook_bytes(std::string_view text);

/// The export-table writer for "xlsx" (no warnings, no page count).
[[nodiscard]] std::expected<ExportResult, jobs::Error> write_xlsx(std::string_view text,
                                                                  const WriterContext &context);

} // namespace quorvello::exports
