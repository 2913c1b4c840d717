#include "engine/math/equation_guard.h"

#include <array>

namespace quorvello::math {
namespace {

// Commands that reach outside the equation (links, files, code loading) or define macros.
constexpr std::array<std::string_view, 7> kRefusedCommands = {
    "href", "url", "html", "includegraphics", "require", "def", "newcommand"};

bool is_letter(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::size_t utf16_units(std::string_view text) noexcept {
    std::size_t units = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Continuation bytes add nothing; a four-byte lead stands for a surrogate pair.
        if ((byte & 0xC0) != 0x80) {
            units += byte >= 0xF0 ? 2 : 1;
        }
    }
    return units;
}

bool names_refused_command(std::string_view tex) noexcept {
    for (std::size_t slash = tex.find('\\'); slash != std::string_view::npos;
         slash = tex.find('\\', slash + 1)) {
        std::size_t end = slash + 1;
        while (end < tex.size() && is_letter(tex[end])) {
            ++end;
        }
        const std::string_view word = tex.substr(slash + 1, end - slash - 1);
        for (const std::string_view refused : kRefusedCommands) {
            if (word == refused) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

bool equation_refused(std::string_view tex) noexcept {
    return utf16_units(tex) > kMaxEquationLength || names_refused_command(tex);
}

} // namespace quorvello::math
