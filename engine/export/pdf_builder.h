#pragma once

#include "engine/export/export_format.h"
#include "engine/export/pdf_document.h"
#include "engine/jobs/error.h"
#include "engine/jobs/job_context.h"

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace quorvello::exports {

inline constexpr std::string_view kPaperMessage = "Choose A4 or Letter paper.";
inline constexpr std::string_view kTableColumnsMessage = "PDF tables support up to 32 columns.";

/// The document definition of a text and the warnings met while building it (distinct, in
/// first-seen order, the unsupported-characters warning last).
struct PdfBuild {
    pdf::Document document;
    std::vector<std::string> warnings;
};

/// Builds the PDF's document definition from Markdown: runs the document budget check, checks
/// the paper ("A4" or "LETTER"), parses the text (with the math extension when it holds a
/// `$`) and turns its tokens into blocks: headings with outline entries and the level the
/// page-break rule needs, "Source page N" headings as named destinations, paragraphs of styled
/// runs, standalone embedded pictures sized by their "PDF figure {s}x" title, lists, quotes,
/// code, tables (wide ones as column groups repeating the first column) and equations drawn
/// by `equation` (TeX source with a warning when it fails or is empty). Pure: no files, no
/// state; checks `job` between blocks. Fails with the budget's and the embedded picture
/// check's sentences, "Choose A4 or Letter paper." and "PDF tables support up to 32 columns.".
[[nodiscard]] std::expected<PdfBuild, jobs::Error>
build_pdf_document(std::string_view text, std::string_view paper,
                   const VectorMathFunction &equation, const jobs::JobContext &job);

} // namespace quorvello::exports
