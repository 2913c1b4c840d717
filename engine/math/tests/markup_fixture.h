#pragma once

#include <string>
#include <string_view>

namespace quorvello::math::testing {

/// Typesetter-shaped markup: a container holding one SVG element with `view_box`, ex-sized
/// `width` and `height`, ink in `currentColor`, and path data padded so that the SVG element
/// is exactly `element_length` UTF-16 code units long (when it can be), padded with `pad`
/// (one code unit each).
inline std::string typeset_markup(std::string_view view_box, std::size_t element_length = 0,
                                  std::string_view pad = "0") {
    const std::string head = R"(<svg style="vertical-align: -0.025ex;" width="1.294ex" )"
                             R"(height="1.025ex" viewBox=")" +
                             std::string(view_box) +
                             R"("><g stroke="currentColor" fill="currentColor" )"
                             R"(stroke-width="0"><path d="M)";
    const std::string tail = R"("/></g></svg>)";
    std::string svg = head;
    const std::size_t fixed = head.size() + tail.size();
    for (std::size_t i = fixed; i < element_length; ++i) {
        svg += pad;
    }
    svg += tail;
    return R"(<mjx-container class="MathJax" jax="SVG">)" + svg + "</mjx-container>";
}

} // namespace quorvello::math::testing
