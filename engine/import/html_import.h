#pragma once

#include "engine/jobs/error.h"

#include <expected>
#include <string>
#include <string_view>

namespace quorvello::imports {

inline constexpr std::string_view kHtmlTooComplexMessage =
    "This HTML document is too complex to import.";
/// Most nodes (the fragment itself and text nodes included) and deepest level of an import.
inline constexpr std::size_t kMaxHtmlNodes = 20'000;
inline constexpr std::size_t kMaxHtmlDepth = 100;

/// Converts an HTML document into Markdown. The text is parsed as an inert tree (nothing
/// runs or loads); more than 20,000 nodes or a node deeper than 100 levels fails with
/// "This HTML document is too complex to import.". Headings, paragraphs, emphasis, code,
/// preformatted blocks, lists, block quotes, links, tables and line breaks keep their
/// structure; an image whose source passes the embedded image check stays an image, any
/// other becomes "[Image: alt]"; scripts, styles and templates are dropped.
[[nodiscard]] std::expected<std::string, jobs::Error> html_to_markdown(std::string_view html);

} // namespace quorvello::imports
