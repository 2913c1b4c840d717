#pragma once

#include "engine/export/export_format.h"
#include "engine/jobs/error.h"
#include "engine/jobs/job_context.h"
#include "engine/zip/archive_writer.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvello::exports {

inline constexpr std::string_view kDocxListDepthMessage =
    "DOCX export supports up to 9 nested list levels.";
inline constexpr std::string_view kEquationKeptAsTexWarning =
    "An unsupported equation is kept as TeX source.";

/// Gives the runs (`<w:r>`… or `<m:oMath>`…) that stand for one equation.
using DocxEquationFunction = std::function<std::string(std::string_view tex, bool display)>;

/// The package parts of a DOCX for `text`, in package order: content types, package
/// relationships, document relationships, styles, document, then numbering when the text has
/// lists and one media part per embedded figure. When `equation` is given the text is read
/// with the math extension and each equation becomes its result; otherwise `$` is plain
/// text. Fails with "DOCX export supports up to 9 nested list levels.", with the embedded
/// image check's sentence for a broken PNG or JPEG data URL, or with the cancellation error
/// when `job` (may be null) must stop.
[[nodiscard]] std::expected<zip::ArchiveEntries, jobs::Error>
build_docx_entries(std::string_view text, const DocxEquationFunction *equation,
                   const jobs::JobContext *job = nullptr);

/// build_docx_entries packed with package_docx (stored, dated 1980-01-01).
[[nodiscard]] std::expected<std::vector<std::uint8_t>, jobs::Error>
create_docx(std::string_view text, const DocxEquationFunction *equation,
            const jobs::JobContext *job = nullptr);

/// A plain run showing `tex` between "$" (inline) or "$$" (display) markers, escaped.
[[nodiscard]] std::string tex_source_run(std::string_view tex, bool display);

/// The `docx` format writer: when the text holds a `$`, equations go through
/// `context.office_math`; an equation it cannot give (or any equation, without it) becomes
/// its TeX source with the warning "An unsupported equation is kept as TeX source.".
[[nodiscard]] std::expected<ExportResult, jobs::Error> write_docx(std::string_view text,
                                                                  const WriterContext &context);

} // namespace quorvello::exports
