#pragma once

#include <string_view>

namespace quorvello::imports {

/// White space between the words of HTML and XML text: space, tab, line feed, carriage
/// return and form feed.
[[nodiscard]] constexpr bool is_markup_space(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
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

} // namespace quorvello::imports
