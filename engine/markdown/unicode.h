#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorvello::markdown {

/// Unicode whitespace as CommonMark defines it: the Zs category, tab, line feed, form feed
/// and carriage return.
[[nodiscard]] bool is_unicode_whitespace(char32_t code) noexcept;
/// Unicode punctuation as CommonMark 0.31 defines it: the P and S categories.
[[nodiscard]] bool is_unicode_punctuation(char32_t code) noexcept;
/// ASCII punctuation: the characters a backslash can escape.
[[nodiscard]] constexpr bool is_ascii_punctuation(char c) noexcept {
    return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
           (c >= '{' && c <= '~');
}
[[nodiscard]] constexpr bool is_space_or_tab(char c) noexcept {
    return c == ' ' || c == '\t';
}
[[nodiscard]] constexpr bool is_ascii_digit(char c) noexcept {
    return c >= '0' && c <= '9';
}
[[nodiscard]] constexpr bool is_ascii_alpha(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
[[nodiscard]] constexpr bool is_ascii_alnum(char c) noexcept {
    return is_ascii_alpha(c) || is_ascii_digit(c);
}
[[nodiscard]] constexpr char ascii_lower(char c) noexcept {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

/// Letters and numbers: the L and N categories.
[[nodiscard]] bool is_unicode_letter_or_number(char32_t code) noexcept;
/// Appends the lower-case form of `text` (full Unicode mapping).
void append_lower_case(std::string &out, std::string_view text);

/// The matching key of a link label: outer whitespace removed, inner whitespace runs
/// collapsed to one space, case folded.
[[nodiscard]] std::string normalize_label(std::string_view label);

/// The text of the named HTML entity `name` (without `&` and `;`), or nothing.
[[nodiscard]] std::optional<std::string_view> lookup_entity(std::string_view name) noexcept;

/// Reads an entity or numeric character reference at `text[pos]` == '&'. On success
/// appends its text to `out` and returns the length consumed; otherwise returns 0.
[[nodiscard]] std::size_t decode_entity(std::string_view text, std::size_t pos, std::string &out);

/// Removes backslash escapes of ASCII punctuation and decodes entities.
[[nodiscard]] std::string unescape_string(std::string_view text);

} // namespace quorvello::markdown
