// libquorvello-pdf-writer.so: the PDF and PNG-pages writers (pango, cairo, librsvg, fontconfig
// and poppler), loaded by the lean programs on the first PDF or PNG pages they write
// (lazy_pdf.cpp).
#include "cli/parts/part_tables.h"
#include "engine/export/image_pages_export.h"
#include "engine/export/pdf_export.h"
#include "engine/jobs/error.h"

namespace {

using namespace quorvello;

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

extern "C" [[gnu::visibility("default")]] const parts::PdfWriterPartTable quorvello_pdf_writer_part{
    {parts::kPartTableVersion, parts::kPartBuild},
    &guarded<&exports::write_pdf>,
    &guarded<&exports::write_image_pages>,
};
