#pragma once

#include <cstddef>
#include <string_view>

namespace quorvello::text {

/// Length of UTF-8 `text` in UTF-16 code units, the length a browser page measures: one unit
/// per sequence start, two for a four-byte sequence (a surrogate pair). Continuation bytes
/// count nothing, so invalid input is measured without fault.
[[nodiscard]] std::size_t utf16_length(std::string_view text) noexcept;

/// The number of code points in UTF-8 `text`: bytes that do not continue a sequence (so
/// invalid input is counted without fault).
[[nodiscard]] std::size_t code_point_count(std::string_view text) noexcept;

} // namespace quorvello::text
