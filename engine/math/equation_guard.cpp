/*
 * Decides whether TeX may be typeset. It is refused when its UTF-16 length exceeds
 * kMaxEquationLength, or when any backslash is followed by a letter run equal to one of
 * kRefusedCommands.
 */
#include "engine/math/equation_guard.h"

#include "engine/text/utf16.h"

#include <array>

namespace quorvello::math {
namespace {

// Commands that reach outside the equation (links, files, code loading) or define macros.
constexpr std::array<std::string_view, 7> kRefusedCommands = {
    "href", "url", "html", "includegraphics", "require", "def", "newcommand"};

bool is_letter(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool names_refused_command(std::string_view tex) noexcept {
    for (std::size_t slash = tex.find('\\'); slash != std::string_view::npos;
         slash = tex.find('\\', slash + 1)) {
        std::size_t end = slash + 1;
        while (end < tex.size() && is_letter(tex[end])) {
            ++end;
        }
        // The word is the run of letters after the backslash. "\hrefx" yields "hrefx" and passes,
        // "\href{" yields "href" and is refused, and "\{" yields an empty word.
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
    return text::utf16_length(tex) > kMaxEquationLength || names_refused_command(tex);
}

} // namespace quorvello::math
