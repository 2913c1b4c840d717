#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace quorvello::publisher {

/// The longest plain text (in Unicode code points) a platform version may hold.
inline constexpr std::size_t kMaxPlainTextCodePoints = 262'144;

/// The largest article the workspace hands over (the engine's own Markdown limit).
inline constexpr std::size_t kMaxPlainTextSourceBytes = 262'144;

/// The sentence of a plain text that would grow past kMaxPlainTextCodePoints.
inline constexpr std::string_view kPlainTextTooLong =
    "This platform version would exceed 262,144 characters. Shorten the article first.";

/// The plain-text form of an article for platforms without Markdown: the document budget
/// check first (its sentence on failure), then the CommonMark parse with tables, raw HTML as
/// text and no automatic links, written as text: inline text, code and image text as they
/// are, line breaks for breaks, " (address)" after a link's text, code blocks' content, a line
/// break after each paragraph, heading and table row, a tab after each cell, and list items
/// indented two spaces per level beyond the first with "N. " or "• ". Stops and fails with
/// kPlainTextTooLong as soon as the text passes the limit, so repeated reference links can
/// never build a text larger than that. Pure and re-entrant.
std::expected<std::string, std::string> plain_text_of_markdown(std::string_view markdown);

} // namespace quorvello::publisher
