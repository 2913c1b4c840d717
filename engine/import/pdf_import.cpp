/*
 * Converts a PDF into Markdown, one "### Source page N" section per page, under limits on pages,
 * scanned pages, figures, links and output size. import_pdf checks and loads the document;
 * PdfImport::run reads the outline, then for each page page_text lays out the extracted text, with
 * cut_figures rendering figures, or hands the page to scanned_page for recognition, and links
 * appends its link list. PdfImport's counters carry totals across pages for the limits and the
 * closing notice, and the job context is checked between steps.
 */
#include "engine/import/pdf_import.h"

#include "engine/import/pdf_figure.h"
#include "engine/import/pdf_layout.h"
#include "engine/jobs/job_context.h"
#include "engine/jobs/result.h"
#include "engine/ocr/png_encode.h"
#include "engine/ocr/text_recognition.h"
#include "engine/pdf/outline_links.h"
#include "engine/pdf/page_material.h"
#include "engine/pdf/page_render.h"
#include "engine/pdf/pdf_document.h"
#include "engine/render/budget.h"
#include "engine/text/plain_text_escape.h"
#include "engine/text/white_space.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace quorvello::imports {

namespace {

constexpr int kMaxPages = 50;
constexpr int kMaxScannedPages = 20;
constexpr int kMaxPageFigures = 16;
constexpr int kMaxFigures = 100;
constexpr std::size_t kMaxOutlineEntries = 500;
constexpr std::size_t kMaxAnnotations = 500;
constexpr std::size_t kScannedBelow = 10;
constexpr double kScanScale = 1.5;
constexpr double kMaxFigureScale = 1.75;
// Bytes added per page to the output total on top of its text.
constexpr std::size_t kPageOverhead = 32;

jobs::Error failure(std::string_view message) {
    return jobs::Error::failure(std::string(message));
}

// Counts bytes that are not UTF-8 continuation bytes (10xxxxxx), one per code point in valid
// UTF-8; "héllo" is 6 bytes and 5 code points.
std::size_t code_points(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::string lower_ascii(std::string_view text) {
    std::string result(text);
    for (char &c : result) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return result;
}

// The web or mail address of a link with ( ) < > and white space percent-encoded, so it stays
// one Markdown link destination.
std::optional<std::string> web_target(std::string_view uri) {
    // Eight bytes are enough for the longest scheme, "mailto:"; any other scheme gives no link and
    // the annotation is dropped.
    const std::string lower = lower_ascii(uri.substr(0, 8));
    if (!lower.starts_with("http:") && !lower.starts_with("https:") &&
        !lower.starts_with("mailto:")) {
        return std::nullopt;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string target;
    for (std::size_t at = 0; at < uri.size(); ++at) {
        const auto byte = static_cast<unsigned char>(uri[at]);
        // A UTF-8 no-break space (C2 A0) is encoded as both bytes, "%C2%A0", and the loop then
        // skips its second byte.
        const bool nbsp =
            byte == 0xC2 && at + 1 < uri.size() && static_cast<unsigned char>(uri[at + 1]) == 0xA0;
        if (byte == '(' || byte == ')' || byte == '<' || byte == '>' ||
            text::is_ascii_space(static_cast<char>(byte)) || nbsp) {
            target += '%';
            target += kHex[byte >> 4];
            target += kHex[byte & 0xF];
            if (nbsp) {
                target += "%A0";
                ++at;
            }
        } else {
            target += static_cast<char>(byte);
        }
    }
    return target;
}

// One import's document-wide state.
class PdfImport {
public:
    // Without a caller signal the job context watches m_never; members are built in declaration
    // order, so m_never must stay declared before m_job.
    PdfImport(pdf::PdfDocument &document, const ImportOptions &options)
        : m_document(document), m_options(options), m_resolver(document),
          m_job(options.signal != nullptr ? *options.signal : m_never, {}) {}

    std::expected<std::string, jobs::Error> run() {
        const int pages = m_document.page_count();
        // The page limit is checked before the outline or any page is read.
        if (pages > kMaxPages) {
            return std::unexpected(failure(kPdfTooManyPagesMessage));
        }
        // Outline titles are grouped by page number so page_text can pass each page its own
        // titles.
        for (const pdf::OutlineEntry &entry :
             TRY(pdf::read_outline(m_document, m_resolver, kMaxOutlineEntries, m_options.signal))) {
            m_outline[entry.page].push_back(entry.title);
        }
        std::string markdown;
        for (int page = 1; page <= pages; ++page) {
            TRY(m_job.check());
            progress("Reading PDF · page " + std::to_string(page) + " of " + std::to_string(pages));
            std::string text = TRY(page_text(page, pages));
            text += links(page);
            // The running total counts each page's text plus 32 bytes, and the import stops as
            // soon as it passes kMaxPdfBytes, before later pages are read.
            m_output += text.size() + kPageOverhead;
            if (m_output > kMaxPdfBytes) {
                return std::unexpected(failure(kPdfResultTooLargeMessage));
            }
            markdown += markdown.empty() ? "" : "\n\n";
            markdown += "### Source page " + std::to_string(page) + "\n\n" +
                        std::string(text::trim_ascii_space(text));
        }
        TRY(m_job.check());
        // After all pages the whole document also goes through the shared render budget check.
        TRY(render::check_document_budget(markdown));
        if (m_options.notice) {
            m_options.notice("Imported " + std::to_string(pages) + " source pages, " +
                             std::to_string(m_tables) + " tables, " + std::to_string(m_figures) +
                             " figures and " + std::to_string(m_links) +
                             " links. Review table cells and reading order. Source page "
                             "references use the original numbering; figure text remains in "
                             "images.");
        }
        return markdown;
    }

private:
    void progress(const std::string &sentence) const {
        if (m_options.progress) {
            m_options.progress(sentence);
        }
    }

    std::expected<std::string, jobs::Error> page_text(int page, int pages) {
        pdf::PageMaterial material = TRY(pdf::collect_page_material(
            m_document, page, pdf::PathFills::Ignore, pdf::MaterialLimits{}, m_options.signal));
        // Fewer than 10 code points of trimmed extracted text marks the page as scanned, so a page
        // holding only a page number goes to recognition.
        if (code_points(text::trim_ascii_space(material.text)) < kScannedBelow) {
            return scanned_page(page, pages);
        }
        PdfPageInput input;
        input.texts = std::move(material.texts);
        input.graphics = std::move(material.graphics);
        input.width = material.page_width;
        input.height = material.page_height;
        input.page = page;
        input.page_count = pages;
        if (const auto titles = m_outline.find(page); titles != m_outline.end()) {
            input.outline_titles = titles->second;
        }
        PdfPageLayout layout = TRY(lay_out_pdf_page(std::move(input)));
        TRY(m_job.check());
        m_tables += layout.tables;
        m_figures += layout.figures;
        // Counters rise before the check, and the check comes before rendering, so a page with
        // more than 16 figures, or a running total over 100, fails without being rendered.
        if (layout.figures > kMaxPageFigures || m_figures > kMaxFigures) {
            return std::unexpected(failure(kPdfTooManyFiguresMessage));
        }
        if (layout.figures > 0) {
            TRY(cut_figures(page, pages, layout));
        }
        std::string text;
        // Parts with empty Markdown, including figures that fell outside the bitmap, add no
        // separator.
        for (const PdfLayoutPart &part : layout.parts) {
            if (!part.markdown.empty()) {
                text += text.empty() ? "" : "\n\n";
                text += part.markdown;
            }
        }
        return text;
    }

    // Renders the page once and replaces each figure part by its picture. A figure box that
    // lies outside the rendered page is dropped, not a reason to fail the import.
    std::expected<void, jobs::Error> cut_figures(int page, int pages, PdfPageLayout &layout) {
        progress("Preserving PDF figures · page " + std::to_string(page) + " of " +
                 std::to_string(pages));
        const pdf::PageSize size = m_document.page_size(page);
        // The scale is at most 1.75 and shrinks so that width × height × scale² stays within
        // pdf::kMaxRenderPixels; a small page gets the full 1.75.
        const double scale = std::min(
            kMaxFigureScale, std::sqrt(pdf::kMaxRenderPixels / (size.width * size.height)));
        // crop_figure is given the value capped_render_scale returns for this size, not the
        // requested scale passed to render_page.
        const double effective = pdf::capped_render_scale(size, scale);
        ocr::RgbImage bitmap = TRY(pdf::render_page(m_document, page, scale, m_job));
        for (PdfLayoutPart &part : layout.parts) {
            if (!part.figure) {
                continue;
            }
            TRY(m_job.check());
            const std::optional<std::string> image =
                TRY(crop_figure(bitmap, part, effective, page));
            // A figure outside the bitmap becomes an empty part, which the join in page_text
            // skips.
            part.markdown = image.value_or(std::string());
        }
        return {};
    }

    std::expected<std::string, jobs::Error> scanned_page(int page, int pages) {
        // Pre-increment across the whole document: the 21st scanned page fails.
        if (++m_scanned > kMaxScannedPages) {
            return std::unexpected(failure(kPdfTooManyScansMessage));
        }
        progress("Recognizing PDF · page " + std::to_string(page) + " of " + std::to_string(pages));
        std::optional<std::vector<std::uint8_t>> png;
        {
            const ocr::RgbImage bitmap = TRY(pdf::render_page(m_document, page, kScanScale, m_job));
            png = ocr::encode_png(bitmap);
        }
        if (!png) {
            return std::unexpected(failure(pdf::kImageNotGeneratedMessage));
        }
        TRY(m_job.check());
        ocr::RecognitionRequest request;
        request.png = *png;
        request.language = m_options.language.value_or(std::string(ocr::kDefaultLanguage));
        request.signal = m_options.signal;
        request.progress = m_options.progress;
        auto recognized = ocr::recognize(m_options.recognize_text, request);
        if (!recognized) {
            // The job is checked first, so a cancelled import reports cancellation rather than the
            // recognizer's error.
            TRY(m_job.check());
            // A page with no readable text is not a failure; its section holds kPdfNoReadableText
            // instead.
            if (recognized.error().is_no_readable_text()) {
                return std::string(kPdfNoReadableText);
            }
            return std::unexpected(recognized.error());
        }
        // Recognized text goes through escape_plain_text before it joins the Markdown output.
        return text::escape_plain_text(*recognized);
    }

    std::string links(int page) {
        std::vector<std::string> targets;
        for (const pdf::PageLink &link :
             pdf::read_page_links(m_document, m_resolver, page, kMaxAnnotations)) {
            std::optional<std::string> target;
            // A URI takes precedence over a page destination; a link with neither, or whose URI
            // web_target refuses, is dropped.
            if (!link.uri.empty()) {
                target = web_target(link.uri);
            } else if (link.page) {
                target = "#source-page-" + std::to_string(*link.page);
            }
            // Duplicates are dropped, keeping first-seen order; the list is bounded by the 500
            // annotations read.
            if (target && std::find(targets.begin(), targets.end(), *target) == targets.end()) {
                targets.push_back(std::move(*target));
            }
        }
        if (targets.empty()) {
            return {};
        }
        // Distinct targets are counted per page, so one target on two pages counts twice.
        m_links += static_cast<int>(targets.size());
        std::string line = "\n\nSource links: ";
        for (std::size_t index = 0; index < targets.size(); ++index) {
            line += index == 0 ? "" : " · ";
            line += "[Link " + std::to_string(index + 1) + "](" + targets[index] + ")";
        }
        return line;
    }

    pdf::PdfDocument &m_document;
    const ImportOptions &m_options;
    pdf::DestinationResolver m_resolver;
    jobs::CancellationToken m_never;
    jobs::JobContext m_job;
    std::map<int, std::vector<std::string>> m_outline;
    // Running totals across pages: output bytes for the size limit, scanned pages for their limit,
    // and tables, figures and links for the notice.
    std::size_t m_output = 0;
    int m_scanned = 0;
    int m_tables = 0;
    int m_figures = 0;
    int m_links = 0;
};

} // namespace

std::expected<std::string, jobs::Error> import_pdf(const ImportSource &source,
                                                   const ImportOptions &options) {
    // The signal is checked before and after the load, so a cancellation during loading is
    // reported ahead of any load error.
    if (options.signal != nullptr) {
        TRY(options.signal->check());
    }
    // Missing bytes report the unreadable message, too many bytes the too-large one; the input is
    // held to the same kMaxPdfBytes as the output.
    if (!source.bytes || source.bytes->size() > kMaxPdfBytes) {
        return std::unexpected(
            failure(source.bytes ? kPdfTooLargeMessage : pdf::kUnreadableMessage));
    }
    auto document = pdf::PdfDocument::load(*source.bytes);
    if (options.signal != nullptr) {
        TRY(options.signal->check());
    }
    if (!document) {
        return std::unexpected(document.error());
    }
    PdfImport import(*document, options);
    return import.run();
}

} // namespace quorvello::imports
