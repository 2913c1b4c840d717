#include "engine/export/export_format.h"

#include "engine/export/docx_export.h"
#include "engine/export/html_export.h"
#include "engine/export/image_pages_export.h"
#include "engine/export/markdown_export.h"
#include "engine/export/pdf_export.h"
#include "engine/export/pdf_font_source.h"
#include "engine/export/pptx_export.h"
#include "engine/export/preflight.h"
#include "engine/export/text_export.h"
#include "engine/export/xlsx_export.h"
#include "engine/jobs/result.h"
#include "engine/jobs/time_limits.h"
#include "engine/render/budget.h"

#include <algorithm>
#include <array>
#include <utility>

namespace quorvello::exports {

namespace {

// One row per format; the order is the export dialog's.
constexpr std::array kFormats{
    ExportFormat{"pdf", "pdf", &write_pdf},    ExportFormat{"docx", "docx", &write_docx},
    ExportFormat{"txt", "txt", &write_text},   ExportFormat{"html", "html", &write_html},
    ExportFormat{"md", "md", &write_markdown}, ExportFormat{"xlsx", "xlsx", &write_xlsx},
    ExportFormat{"pptx", "pptx", &write_pptx}, ExportFormat{"images", "zip", &write_image_pages},
};

/// Runs one writer; a writer that throws (out of memory) fails this export with one sentence
/// instead of unwinding into the caller.
std::expected<ExportResult, jobs::Error>
write_guarded(const ExportFormat &entry, std::string_view text, const WriterContext &context) {
    try {
        return entry.write(text, context);
    } catch (...) {
        return std::unexpected(jobs::Error::failure(std::string(jobs::kCrashedMessage)));
    }
}

/// The text with its relative images inlined, for every format but "md" when the caller gave
/// a reader; nothing when the text goes to the writer as it is. A picture the reader cannot
/// give stays as written; a reader that throws (out of memory) fails with one sentence.
std::expected<std::optional<std::string>, jobs::Error>
inline_images(std::string_view text, std::string_view format, const ExportOptions &options) {
    if (format == "md" || !options.read_images || text.find("![") == std::string_view::npos) {
        return std::nullopt;
    }
    try {
        const render::ImageMap images =
            TRY(render::resolve_writer_images(text, options.read_images));
        if (images.empty()) {
            return std::nullopt;
        }
        return render::inline_writer_images(text, images);
    } catch (...) {
        return std::unexpected(jobs::Error::failure(std::string(jobs::kCrashedMessage)));
    }
}

} // namespace

const SvgMathFunction &no_svg_math() {
    static const SvgMathFunction none;
    return none;
}

const VectorMathFunction &no_vector_math() {
    static const VectorMathFunction none;
    return none;
}

const PdfFontSource &no_pdf_fonts() {
    static const PdfFontSource none;
    return none;
}

void WarningList::add(std::string_view sentence) {
    if (std::find(m_items.begin(), m_items.end(), sentence) == m_items.end()) {
        m_items.emplace_back(sentence);
    }
}

void WarningList::add_all(std::span<const std::string> sentences) {
    for (const std::string &sentence : sentences) {
        add(sentence);
    }
}

std::span<const ExportFormat> export_formats() {
    return kFormats;
}

const ExportFormat *find_export_format(std::string_view format) {
    for (const ExportFormat &entry : kFormats) {
        if (entry.format == format) {
            return &entry;
        }
    }
    return nullptr;
}

bool format_typesets_equations(std::string_view format) {
    // The DOCX writer asks office_math, the HTML writer svg_math, the PDF writer (and the PNG
    // pages drawn from its PDF) vector_math; the other writers keep TeX source as it is.
    return format == "docx" || format == "html" || format == "pdf" || format == "images";
}

std::vector<std::string> preflight(std::string_view text, std::string_view format) {
    return preflight_notes(text, format);
}

std::expected<ExportResult, jobs::Error>
export_source(std::string_view text, std::string_view format, const ExportOptions &options) {
    if (options.signal != nullptr) {
        TRY(options.signal->check());
    }
    const ExportFormat *entry = find_export_format(format);
    if (entry == nullptr) {
        return std::unexpected(jobs::Error::failure(std::string(kUnsupportedFormatMessage)));
    }
    const std::optional<std::string> inlined = TRY(inline_images(text, format, options));
    const std::string_view prepared = inlined ? std::string_view(*inlined) : text;
    if (options.signal != nullptr) {
        TRY(options.signal->check());
    }
    TRY(render::check_document_budget(prepared));
    // The writer runs on the caller's thread under the export's own 60-second limit: a step
    // token follows the caller's token and carries that deadline to the writer's checks.
    const jobs::CancellationToken export_token(options.signal, jobs::kExportTimeLimit);
    const jobs::JobContext job(export_token, [&options](std::string sentence) {
        if (options.progress) {
            options.progress(sentence);
        }
    });
    const WriterContext context{job,
                                options.paper,
                                options.office_math,
                                options.svg_math,
                                options.vector_math,
                                options.pdf_fonts ? options.pdf_fonts : installed_pdf_fonts()};
    auto result = TRY(write_guarded(*entry, prepared, context));
    if (result.bytes.size() > kMaxOutputBytes) {
        return std::unexpected(jobs::Error::failure(std::string(kOutputTooLargeMessage)));
    }
    WarningList warnings;
    warnings.add_all(result.warnings);
    warnings.add_all(preflight(prepared, format));
    result.warnings = warnings.take();
    return result;
}

} // namespace quorvello::exports
