/*
 * Writes the images format: it generates the document's PDF, loads those bytes back as a PDF
 * document, renders each page to an RGB image, encodes it as PNG and stores every PNG uncompressed
 * in one ZIP archive. The job is checked and progress reported before each page. The PNG sizes are
 * summed so that the export stops once they pass the byte limit. Warnings come from the PDF
 * generation alone.
 */
#include "engine/export/image_pages_export.h"

#include "engine/export/pdf_export.h"
#include "engine/jobs/result.h"
#include "engine/ocr/png_encode.h"
#include "engine/pdf/page_render.h"
#include "engine/pdf/pdf_document.h"
#include "engine/zip/archive_writer.h"

#include <array>
#include <cstdio>

namespace quorvello::exports {

namespace {

std::string entry_name(int page) {
    std::array<char, 32> name{};
    // Zero-padded to three digits so that names sort in page order: page 7 becomes page-007.png.
    std::snprintf(name.data(), name.size(), "page-%03d.png", page);
    return name.data();
}

jobs::Error failure(std::string_view sentence) {
    return jobs::Error::failure(std::string(sentence));
}

} // namespace

std::expected<ExportResult, jobs::Error> write_image_pages(std::string_view text,
                                                           const WriterContext &context) {
    const jobs::JobContext &job = context.job;
    auto generated = TRY(generate_pdf(text, context, kMaxImagePages));
    // generate_pdf is given the page limit, and an empty answer from it is reported as too many
    // pages.
    if (!generated) {
        return std::unexpected(failure(kTooManyPagesMessage));
    }
    // The PDF is read back as any PDF is, so the pictures show what the file holds.
    pdf::PdfDocument document = TRY(pdf::PdfDocument::load(std::move(generated->bytes)));
    const int pages = document.page_count();
    // The loaded page count is checked again against the same limit before any page is rendered.
    if (pages > static_cast<int>(kMaxImagePages)) {
        return std::unexpected(failure(kTooManyPagesMessage));
    }
    zip::ArchiveEntries entries;
    std::size_t total = 0;
    for (int page = 1; page <= pages; ++page) {
        TRY(job.check());
        job.progress("Rendering image \xC2\xB7 page " + std::to_string(page) + " of " +
                     std::to_string(pages));
        const ocr::RgbImage image = TRY(pdf::render_page(document, page, kImagePageScale, job));
        auto png = ocr::encode_png(image);
        if (!png) {
            return std::unexpected(failure(pdf::kImageNotGeneratedMessage));
        }
        // The limit applies to the running sum, so the export fails as soon as the PNG that
        // crosses it is encoded.
        total += png->size();
        if (total > kMaxImagePageBytes) {
            return std::unexpected(failure(kImagesTooLargeMessage));
        }
        entries.set_bytes(entry_name(page), std::move(*png));
    }
    TRY(job.check());
    ExportResult result;
    // Stored rather than compressed, since PNG data is already compressed.
    result.bytes = TRY(zip::zip_bytes(entries, zip::ZipMethod::Stored));
    result.warnings = std::move(generated->warnings);
    return result;
}

} // namespace quorvello::exports
