#pragma once

#include <string>
#include <string_view>

namespace quorvello::review {

/// True for the characters every comparison of the review leaves out: Unicode white space,
/// the zero-width spaces (U+200B, U+FEFF) and the soft hyphen (U+00AD).
[[nodiscard]] bool is_ignored_in_comparison(char32_t code);

/// `text` as the review compares it: invalid UTF-8 replaced (U+FFFD), then Unicode NFKC, then
/// every character is_ignored_in_comparison() accepts removed. Always valid UTF-8.
[[nodiscard]] std::string normalized_text(std::string_view text);

/// The number of code points of valid UTF-8 `text`.
[[nodiscard]] std::size_t code_point_count(std::string_view text);

} // namespace quorvello::review
