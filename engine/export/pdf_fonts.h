#pragma once

#include "engine/export/export_format.h"
#include "engine/export/pdf_font_source.h"
#include "engine/jobs/error.h"
#include "platform/memory/gobject_ptr.h"

#include <expected>
#include <string_view>

using PangoFontMap = struct _PangoFontMap;
using PangoContext = struct _PangoContext;

namespace quorvello::exports {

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
