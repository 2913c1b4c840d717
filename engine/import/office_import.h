#pragma once

#include "engine/import/dispatch.h"
#include "engine/jobs/cancellation_token.h"
#include "engine/jobs/error.h"
#include "engine/zip/package_profile.h"
#include "engine/zip/package_reader.h"

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace quorvello::imports {

/// The most slides a presentation may have.
inline constexpr std::size_t PRESENTATION_SLIDES = 200;
/// The largest Markdown result of an Office import, in UTF-8 bytes.
inline constexpr std::size_t kOfficeResultBytes = 1'048'576;
inline constexpr std::string_view kOfficeResultMessage = "Converted text exceeds 1 MiB.";
/// The largest Office file the import reads (8 MiB).
inline constexpr std::size_t kOfficeInputBytes = 8'388'608;
inline constexpr std::string_view kXlsxNotice =
    "Imported cell values. Formulas use cached results; charts, merged cells and some number "
    "formats are not preserved.";
inline constexpr std::string_view kPptxNotice =
    "Imported slide text and tables. Images become captions; slide layout, animations and "
    "speaker notes are not preserved.";

/// The Office conversion: the Markdown text of the parts read by `office_parts` (one table
/// per worksheet, or one section per slide). Checks `token` at every step boundary (every
/// 256 XML nodes, every row, every shape). Fails with one sentence and no partial output.
[[nodiscard]] std::expected<std::string, jobs::Error>
office_steps(const zip::PartMap &parts, zip::OfficeKind kind,
             const jobs::CancellationToken *token = nullptr);

/// The `xlsx` row of the import kind table: refuses missing bytes or more than 8 MiB with
/// "Office import supports files up to 8 MiB.", reads the package under `options.signal`
/// with a 15-second deadline ("Conversion timed out. Try a smaller document." once it passes,
/// noticed at the read's next slice), converts the parts checking the signal at every step
/// boundary, and sends the XLSX notice on success.
[[nodiscard]] std::expected<std::string, jobs::Error> import_xlsx(const ImportSource &source,
                                                                  const ImportOptions &options);

/// The `pptx` row of the import kind table: as import_xlsx, with the PPTX notice.
[[nodiscard]] std::expected<std::string, jobs::Error> import_pptx(const ImportSource &source,
                                                                  const ImportOptions &options);

} // namespace quorvello::imports
