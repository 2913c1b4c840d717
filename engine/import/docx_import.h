#pragma once

#include "engine/import/dispatch.h"
#include "engine/jobs/error.h"
#include "engine/jobs/job_context.h"
#include "engine/zip/package_reader.h"

#include <expected>
#include <string>
#include <string_view>

namespace quorvello::imports {

inline constexpr std::string_view kDocxDamagedMessage = "This DOCX file is damaged or unsupported.";
inline constexpr std::string_view kDocxTooComplexMessage =
    "This DOCX document is too complex to import.";
inline constexpr std::string_view kDocxInvalidSpanMessage =
    "This DOCX table is too large or has invalid column spans.";
inline constexpr std::string_view kDocxTableTooLargeMessage =
    "This DOCX table is too large to import.";
inline constexpr std::string_view kDocxResultTooLargeMessage =
    "This DOCX document is too large to import.";
inline constexpr std::string_view kDocxNotice =
    "Imported document text and basic structure. Images become captions; page layout and merged "
    "table cells may change.";

/// Converts the parts read by zip::docx_parts into Markdown: headings, paragraphs with line
/// breaks, bold and italic, inline code and code blocks, lists with nesting, web hyperlinks,
/// tables, and a caption for each picture. Every XML part is parsed under the import's limits
/// (1 MiB in all, 30,000 nodes, 80 levels, no document type or entity declaration). Checks
/// `job` (may be null) every 256 parsed nodes, before every block and after every table row.
/// Fails with one of the sentences above or the cancellation error; never a partial result.
[[nodiscard]] std::expected<std::string, jobs::Error>
docx_to_markdown(const zip::PartMap &parts, const jobs::JobContext *job = nullptr);

/// The `docx` row of the import kind table: refuses missing bytes or more than 2 MiB with
/// "DOCX import supports files up to 2 MiB.", reads the package under `options.signal` with a
/// 15-second deadline ("Conversion timed out. Try a smaller document." once it passes, noticed
/// at the read's next slice), converts it under `options.signal`, and sends the import notice on
/// success.
[[nodiscard]] std::expected<std::string, jobs::Error> import_docx(const ImportSource &source,
                                                                  const ImportOptions &options);

} // namespace quorvello::imports
