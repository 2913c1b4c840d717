// libquorvello-pdf.so: the PDF import and the PDF and PNG-pages writers, loaded by the lean
// programs on the first PDF they read or write (lazy_pdf.cpp).
#include "cli/parts/part_tables.h"
#include "engine/export/image_pages_export.h"
#include "engine/export/pdf_export.h"
#include "engine/import/pdf_import.h"
#include "engine/jobs/error.h"

namespace {

using namespace quorvello;

std::expected<std::string, jobs::Error> import_pdf(const imports::ImportSource &source,
                                                   const imports::ImportOptions &options) {
    try {
        return imports::import_pdf(source, options);
    } catch (...) {
        return std::unexpected(jobs::Error::failure(std::string(jobs::kCrashedMessage)));
    }
}

template <exports::FormatWriter writer>
std::expected<exports::ExportResult, jobs::Error> guarded(std::string_view text,
                                                          const exports::WriterContext &context) {
    try {
        return writer(text, context);
    } catch (...) {
        return std::unexpected(jobs::Error::failure(std::string(jobs::kCrashedMessage)));
    }
}

} // namespace

extern "C" [[gnu::visibility("default")]] const parts::PdfPartTable quorvello_pdf_part{
    {parts::kPartTableVersion, parts::kPartBuild},
    &import_pdf,
    &guarded<&exports::write_pdf>,
    &guarded<&exports::write_image_pages>,
};
