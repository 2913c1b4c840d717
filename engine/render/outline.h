#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quorvello::render {

/// The outline never holds more entries than this.
inline constexpr std::size_t kMaxOutlineHeadings = 200;

/// One outline entry: the heading text as written (inline Markdown not rendered), its 1-based
/// source line and its level 1 to 6.
struct OutlineHeading {
    std::string text;
    std::size_t line;
    int level;

    bool operator==(const OutlineHeading &) const = default;
};

/// Computes the outline from the lines of `text` without parsing it: ATX headings written at
/// the start of a line, setext headings, fenced code skipped. At most 200 entries, in order.
std::vector<OutlineHeading> outline_from_lines(std::string_view text);

} // namespace quorvello::render
