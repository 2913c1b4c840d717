#pragma once

#include "engine/markdown/token.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvello::math {

/// Whether an equation is typeset inline (`$…$`) or as a display (`$$…$$`).
enum class Display : bool { InlineMath = false, Block = true };

/// Most distinct equations collected from one text.
inline constexpr std::size_t kMaxEquations = 128;

/// One equation of a text: its TeX exactly as the parser gives it (display TeX trimmed).
struct Equation {
    std::string tex;
    Display display = Display::InlineMath;

    bool operator==(const Equation &) const = default;
};

/// The distinct equations of Markdown `text` (UTF-8), at most 128, in order of first
/// appearance. The text is parsed in the exporters' dialect with the math extension; math in
/// headings, paragraphs and table cells counts (not inside image labels). When the same TeX
/// occurs inline and as a display, the kind of its last occurrence wins, even when that
/// occurrence lies after the 128th distinct equation. Pure; never fails.
[[nodiscard]] std::vector<Equation> equations_in(std::string_view text);

/// The distinct equations of an already parsed text, from its block `tokens`, by the same
/// rules (the preview gives the tokens it renders, so its map holds exactly its equations).
[[nodiscard]] std::vector<Equation> equations_in(std::span<const markdown::Token> tokens);

} // namespace quorvello::math
