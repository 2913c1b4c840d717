/*
 * Runs one PDF export through its stages in order: build the document definition from the text,
 * load the font map, lay the pages out, then paint them to bytes. The job is checked between
 * stages, so a failing check ends the export before the next stage starts.
 */
#include "engine/export/pdf_export.h"

#include "engine/export/pdf_builder.h"
#include "engine/export/pdf_fonts.h"
#include "engine/export/pdf_layout.h"
#include "engine/export/pdf_painter.h"
#include "engine/jobs/result.h"

namespace quorvello::exports {

std::expected<std::optional<GeneratedPdf>, jobs::Error>
generate_pdf(std::string_view text, const WriterContext &context,
             std::optional<std::size_t> page_limit) {
    const jobs::JobContext &job = context.job;
    // The typesetter is asked only when the text can hold an equation at all.
    const bool math = text.find('$') != std::string_view::npos;
    PdfBuild build = TRY(build_pdf_document(text, context.paper,
                                            math ? context.vector_math : no_vector_math(), job));
    // Checked before the font is loaded, so a failing job skips font loading, layout and painting.
    TRY(job.check());
    auto font_map = TRY(pdf_font_map(context.pdf_fonts));
    auto pango = pdf_pango_context(*font_map);
    const pdf::LaidOutDocument laid_out =
        TRY(pdf::lay_out_pdf(build.document, *pango, job, page_limit));
    // Layout stopped at the page limit. The answer is an empty optional instead of an error, and
    // no page is painted.
    if (laid_out.over_page_limit) {
        return std::nullopt;
    }
    TRY(job.check());
    GeneratedPdf generated;
    generated.bytes = TRY(paint_pdf(laid_out, *pango, job));
    generated.warnings = std::move(build.warnings);
    generated.page_count = laid_out.pages.size();
    return generated;
}

std::expected<ExportResult, jobs::Error> write_pdf(std::string_view text,
                                                   const WriterContext &context) {
    // Without a page limit the layout never sets over_page_limit, so the optional always holds a
    // PDF here.
    auto generated = TRY(generate_pdf(text, context));
    ExportResult result;
    result.bytes = std::move(generated->bytes);
    result.warnings = std::move(generated->warnings);
    result.page_count = static_cast<int>(generated->page_count);
    return result;
}

} // namespace quorvello::exports
