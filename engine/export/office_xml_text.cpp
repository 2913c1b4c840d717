/*
 * Prepares text for Office XML: escapes it with control characters dropped, and slices UTF-8
 * strings by code point rather than by byte.
 */
#include "engine/export/office_xml_text.h"

#include "engine/text/xml_escape.h"

#include <cstdint>

namespace quorvello::exports {
namespace {

// UTF-8 continuation bytes match 10xxxxxx; any other byte starts a code point.
bool starts_code_point(char c) {
    return (static_cast<std::uint8_t>(c) & 0xC0U) != 0x80U;
}

} // namespace

std::string office_xml_text(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    text::append_xml_escaped(out, text, {.apostrophe = true, .drop_controls = true});
    return out;
}

// Example: "héllo" with first 1 and count 2 returns "él"; positions past the end stop there,
// giving a shorter or empty view.
std::string_view code_point_slice(std::string_view text, std::size_t first, std::size_t count) {
    std::size_t at = 0;
    std::size_t seen = 0;
    const auto advance = [&](std::size_t points) {
        std::size_t taken = 0;
        while (at < text.size()) {
            if (starts_code_point(text[at])) {
                if (taken == points) {
                    break;
                }
                ++taken;
            }
            ++at;
        }
        seen += taken;
    };
    advance(first);
    const std::size_t begin = at;
    advance(count);
    return text.substr(begin, at - begin);
}

} // namespace quorvello::exports
