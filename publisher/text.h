#pragma once

#include <cstddef>
#include <string_view>

namespace quorvello::publisher {

/// True when `text` holds nothing but Unicode white space (or nothing at all).
bool is_blank(std::string_view text);

} // namespace quorvello::publisher
