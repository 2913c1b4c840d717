#pragma once

#include <cstddef>
#include <string_view>

namespace quorvello::publisher {

/// Number of Unicode scalar values in UTF-8 `text` (bytes that do not continue a sequence).
std::size_t count_scalar_values(std::string_view text);

/// True when `text` holds nothing but Unicode white space (or nothing at all).
bool is_blank(std::string_view text);

} // namespace quorvello::publisher
