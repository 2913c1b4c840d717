#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvello::text {

/// The value of a hexadecimal digit in either case (0 to 15), or -1 for any other character.
[[nodiscard]] constexpr int hex_digit_value(char c) noexcept {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

/// True for 0-9, a-f and A-F.
[[nodiscard]] constexpr bool is_hex_digit(char c) noexcept {
    return hex_digit_value(c) >= 0;
}

/// Lower-case hexadecimal of raw bytes, two digits a byte.
[[nodiscard]] std::string to_hex(std::string_view bytes);

/// The raw bytes of an even-length hexadecimal text (either letter case); nothing otherwise.
[[nodiscard]] std::optional<std::string> from_hex(std::string_view hex);

} // namespace quorvello::text
