#pragma once

#include "engine/export/export_format.h"

namespace quorvello::exports {

/// The `html` format writer: one self-contained UTF-8 page (doctype, `lang="en"`, charset and
/// viewport meta elements, a content security policy that allows only inline style and data-URL
/// images, the title "Quorvello document" and one style element, with nothing between the
/// page's elements) whose body is the dialect's standard HTML of `text`, with heading ids
/// (`tabindex="-1"`), raw HTML as text and no bare-address links.
///
/// An image whose source is a PNG or JPEG data URL passing the embedded image check becomes
/// `<img src alt>` (the label as written); a broken one fails the export with the check's
/// sentence; any other image becomes the escaped caption "[Image: label — source]" (a data URL
/// is never printed). With `context.svg_math`, `$…$` and `$$…$$` are drawn as inline SVG as the
/// preview places them, each distinct equation typeset once; an equation the function refuses
/// stays as its TeX between its dollars, escaped. Without it dollars stay as written. The page
/// holds no script and loads nothing from outside. No warnings of its own.
[[nodiscard]] std::expected<ExportResult, jobs::Error> write_html(std::string_view text,
                                                                  const WriterContext &context);

} // namespace quorvello::exports
