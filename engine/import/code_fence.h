#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace quorvello::imports {

/// A run of backticks longer than every backtick run inside `content` and at least `minimum`
/// long, so that `content` can stand between two of them as code.
[[nodiscard]] inline std::string code_fence_for(std::string_view content, std::size_t minimum) {
    std::size_t longest = 0;
    std::size_t current = 0;
    for (const char c : content) {
        current = c == '`' ? current + 1 : 0;
        longest = std::max(longest, current);
    }
    return std::string(std::max(longest + 1, minimum), '`');
}

} // namespace quorvello::imports
