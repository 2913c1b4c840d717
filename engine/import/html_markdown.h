#pragma once

#include "engine/jobs/error.h"

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace quorvello::imports {

/// Paste turns clipboard HTML into Markdown only when it carries structure and drops images;
/// import converts any HTML file and keeps embedded pictures.
enum class HtmlMode { Paste, Import };

/// Longest HTML converted, in UTF-16 code units (the length the page measures).
inline constexpr std::size_t kMaxHtmlCharacters = 500'000;
/// Import limits: most nodes (the fragment itself and text nodes included) and deepest level.
inline constexpr std::size_t kMaxHtmlNodes = 20'000;
inline constexpr std::size_t kMaxHtmlDepth = 100;
/// Deepest level a paste converts; deeper clipboard HTML is pasted as plain text.
inline constexpr std::size_t kMaxPasteHtmlDepth = 512;
inline constexpr std::string_view kHtmlTooComplexMessage =
    "This HTML document is too complex to import.";

/// The one HTML-to-Markdown conversion of paste and import. The HTML is parsed as an inert
/// tree (nothing runs or loads). No result (an empty optional) for empty input or input over
/// 500,000 characters; in paste mode also when the HTML has none of h1-h6, strong, b, em, i,
/// pre, ul, ol, table or a outside dropped elements, or is nested deeper than 512 levels.
/// Import mode fails with "This HTML document is too complex to import." for more than 20,000
/// nodes or a node deeper than 100 levels. Scripts, styles, frames, objects, SVG, forms and
/// their controls, metadata, templates and noscript leave nothing; no attribute other than a
/// filtered link address or an embedded picture reaches the Markdown. Headings, paragraphs,
/// emphasis, code, preformatted blocks (kept inside quotes and list items), lists, block
/// quotes, links, tables and line breaks keep their structure; in import mode an image whose
/// source passes the embedded image check stays an image and any other becomes "[Image: alt]",
/// in paste mode images leave nothing. Text is escaped and its white space laid out as a
/// browser shows it.
[[nodiscard]] std::expected<std::optional<std::string>, jobs::Error>
convert_html(std::string_view html, HtmlMode mode);

} // namespace quorvello::imports
