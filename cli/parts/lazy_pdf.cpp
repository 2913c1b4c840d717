// The engine's PDF entry points for programs built with QUORVELLO_LAZY_PARTS: each loads its
// PDF part on its first call and runs the part's copy, so poppler is loaded only by a run that
// reads or writes a PDF, and pango, cairo and librsvg only by one that writes one.
#include "cli/parts/part_loader.h"
#include "engine/export/image_pages_export.h"
#include "engine/export/pdf_export.h"
#include "engine/import/pdf_import.h"

namespace quorvello {

namespace {

std::unexpected<jobs::Error> part_missing(std::string sentence) {
    return std::unexpected(jobs::Error::failure(std::move(sentence)));
}

} // namespace

std::expected<std::string, jobs::Error> imports::import_pdf(const ImportSource &source,
                                                            const ImportOptions &options) {
    const auto part = parts::installed_pdf_reader_part();
    if (!part) {
        return part_missing(part.error());
    }
    return (*part)->import_pdf(source, options);
}

std::expected<exports::ExportResult, jobs::Error> exports::write_pdf(std::string_view text,
                                                                     const WriterContext &context) {
    const auto part = parts::installed_pdf_writer_part();
    if (!part) {
        return part_missing(part.error());
    }
    return (*part)->write_pdf(text, context);
}

std::expected<exports::ExportResult, jobs::Error>
exports::write_image_pages(std::string_view text, const WriterContext &context) {
    const auto part = parts::installed_pdf_writer_part();
    if (!part) {
        return part_missing(part.error());
    }
    return (*part)->write_image_pages(text, context);
}

} // namespace quorvello
