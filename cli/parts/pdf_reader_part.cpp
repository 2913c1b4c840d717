// libquorvello-pdf-reader.so: the PDF import (poppler), loaded by the lean programs on the
// first PDF they read (lazy_pdf.cpp).
#include "cli/parts/part_tables.h"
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

} // namespace

extern "C" [[gnu::visibility("default")]] const parts::PdfReaderPartTable quorvello_pdf_reader_part{
    {parts::kPartTableVersion, parts::kPartBuild},
    &import_pdf,
};
