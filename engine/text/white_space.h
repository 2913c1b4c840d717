#pragma once

#include <string_view>

namespace quorvello::text {

/// White space between the words of HTML and XML text: space, tab, line feed, carriage
/// return and form feed.
[[nodiscard]] constexpr bool is_markup_space(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

/// ASCII white space as C's isspace sees it in the "C" locale: the markup white space and
/// the vertical tab.
[[nodiscard]] constexpr bool is_ascii_space(char c) noexcept {
    return is_markup_space(c) || c == '\v';
}

/// `text` without the markup white space at either end.
[[nodiscard]] constexpr std::string_view trim_markup_space(std::string_view text) noexcept {
    while (!text.empty() && is_markup_space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_markup_space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

/// `text` without the ASCII white space (vertical tab included) at its end.
[[nodiscard]] constexpr std::string_view trim_ascii_space_end(std::string_view text) noexcept {
    while (!text.empty() && is_ascii_space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

/// `text` without the ASCII white space (vertical tab included) at either end.
[[nodiscard]] constexpr std::string_view trim_ascii_space(std::string_view text) noexcept {
    while (!text.empty() && is_ascii_space(text.front())) {
        text.remove_prefix(1);
    }
    return trim_ascii_space_end(text);
}

} // namespace quorvello::text
