#pragma once

#include "engine/jobs/cancellation_token.h"
#include "engine/jobs/error.h"
#include "engine/zip/package_reader.h"

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace quorvello::imports {

inline constexpr std::size_t kWorkbookSheets = 20;
inline constexpr std::size_t kWorksheetRows = 1'000;
inline constexpr std::size_t kWorksheetColumns = 32;
inline constexpr std::string_view kWorkbookSheetsMessage = "Workbooks support up to 20 worksheets.";
inline constexpr std::string_view kWorksheetRowsMessage = "Worksheets support up to 1,000 rows.";
inline constexpr std::string_view kWorksheetColumnsMessage = "Worksheets support up to 32 columns.";

/// One "## name" block with a table per worksheet, in workbook order, joined by blank lines.
/// Values are the cached ones, numbers formatted as dates, times or percentages where their
/// cell format says so. No size limit on the result (office_steps applies it).
[[nodiscard]] std::expected<std::string, jobs::Error>
workbook_markdown(const zip::PartMap &parts, const jobs::CancellationToken *token = nullptr);

} // namespace quorvello::imports
