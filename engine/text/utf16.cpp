/*
 * Counts UTF-8 text by its lead bytes alone, skipping every byte of the form 10xxxxxx, with no
 * validation.
 */
#include "engine/text/utf16.h"

namespace quorvello::text {

std::size_t utf16_length(std::string_view text) noexcept {
    std::size_t units = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0U) != 0x80U) {
            // A lead of 0xF0 or above counts as a surrogate pair, so a four-byte sequence adds 2
            // units and its three continuation bytes add none.
            units += byte >= 0xF0U ? 2 : 1;
        }
    }
    return units;
}

std::size_t code_point_count(std::string_view text) noexcept {
    std::size_t count = 0;
    for (const char c : text) {
        count += (static_cast<unsigned char>(c) & 0xC0U) != 0x80U ? 1 : 0;
    }
    return count;
}

} // namespace quorvello::text
