#pragma once
// The PDF font files this build prepared, for tests and benchmarks that run the PDF export
// without the app's asset table.

#include "engine/export/export_format.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#ifndef QUORVELLO_PDF_FONT_DIR
#error                                                                                             \
    "QUORVELLO_PDF_FONT_DIR names the build's prepared font folder (engine/export/CMakeLists.txt)"
#endif

namespace quorvello::exports {

/// The two faces, read from the build's font folder on each call (a `PdfFontSource`).
inline std::optional<PdfFontFiles> build_pdf_font_files() {
    const auto read = [](const char *name) {
        std::ifstream in(std::string(QUORVELLO_PDF_FONT_DIR) + "/" + name, std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
    };
    return PdfFontFiles{read("QuorvelloPDFSans-Regular.ttf"), read("QuorvelloPDFSans-Bold.ttf")};
}

} // namespace quorvello::exports
