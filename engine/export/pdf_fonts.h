#pragma once

#include "engine/export/export_format.h"
#include "engine/jobs/error.h"
#include "platform/memory/gobject_ptr.h"

#include <expected>
#include <string_view>

using PangoFontMap = struct _PangoFontMap;
using PangoContext = struct _PangoContext;

namespace quorvello::exports {

/// The family name both faces of the PDF font carry.
inline constexpr std::string_view kPdfFontFamily = "QuorvelloPDFSans";
/// Where the program's asset table holds the two faces and their licence.
inline constexpr std::string_view kPdfFontRegularAsset = "/fonts/QuorvelloPDFSans-Regular.ttf";
inline constexpr std::string_view kPdfFontBoldAsset = "/fonts/QuorvelloPDFSans-Bold.ttf";
inline constexpr std::string_view kPdfFontFailedMessage =
    "The bundled PDF font could not be loaded.";

/// Sets the font source every export uses when its options name none. The program that
/// carries the font calls it once at start-up, before any export runs.
void install_pdf_fonts(PdfFontSource source);

/// The source install_pdf_fonts() set; empty before.
[[nodiscard]] const PdfFontSource &installed_pdf_fonts();

/// A pango font map at 72 dpi that sees the PDF font's two faces and nothing else: no system
/// font can step in. The faces are loaded once per process into a private fontconfig
/// configuration (from memory, through memory-backed files) from the first source that
/// delivers both; later calls reuse them without calling `source`. Each export takes its own
/// map, so exports on different threads share no pango state. Fails with "The bundled PDF
/// font could not be loaded." when no faces are loaded and `source` gives none or gives
/// files that are not fonts of that family.
[[nodiscard]] std::expected<platform::GObjectPtr<PangoFontMap>, jobs::Error>
pdf_font_map(const PdfFontSource &source);

/// A device-independent context on `map`: no hinting, no metric hinting, unrounded glyph
/// positions and Simplified Chinese glyph forms, so a PDF page and its rendering break lines
/// identically.
[[nodiscard]] platform::GObjectPtr<PangoContext> pdf_pango_context(PangoFontMap &map);

} // namespace quorvello::exports
