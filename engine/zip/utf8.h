#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace quorvello::zip {

/// True when the bytes are well-formed UTF-8: no overlong forms, no surrogates, nothing
/// above U+10FFFF, no stray or missing continuation bytes.
[[nodiscard]] bool is_valid_utf8(std::span<const std::uint8_t> bytes);

/// Each byte taken as the Latin-1 character of the same value, written as UTF-8.
[[nodiscard]] std::string latin1_to_utf8(std::span<const std::uint8_t> bytes);

} // namespace quorvello::zip
