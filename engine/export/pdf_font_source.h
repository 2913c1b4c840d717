#pragma once

#include "engine/export/export_format.h"

#include <string_view>

namespace quorvello::exports {

/// The family name both faces of the PDF font carry.
inline constexpr std::string_view kPdfFontFamily = "QuorvelloPDFSans";
/// Where the program's asset table holds the two faces and their licence.
inline constexpr std::string_view kPdfFontRegularAsset = "/fonts/QuorvelloPDFSans-Regular.ttf";
inline constexpr std::string_view kPdfFontBoldAsset = "/fonts/QuorvelloPDFSans-Bold.ttf";
inline constexpr std::string_view kPdfFontFailedMessage =
    "The bundled PDF font could not be loaded.";

/// Sets the font source every export uses when its options name none. The program that
/// carries the font calls it once at start-up, before any export runs. Keeping the source
/// touches no font library, so a program that never writes a PDF pays nothing for it.
void install_pdf_fonts(PdfFontSource source);

/// The source install_pdf_fonts() set; empty before.
[[nodiscard]] const PdfFontSource &installed_pdf_fonts();

} // namespace quorvello::exports
