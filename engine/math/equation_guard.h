#pragma once

#include <cstddef>
#include <string_view>

namespace quorvello::math {

/// Longest equation the typesetter accepts, in UTF-16 code units.
inline constexpr std::size_t kMaxEquationLength = 16384;

/// The check every equation passes before typesetting. True when `tex` is longer than
/// 16384 UTF-16 code units or names `\href`, `\url`, `\html`, `\includegraphics`, `\require`,
/// `\def` or `\newcommand` as a whole command word (a backslash, the word, then no letter).
/// Pure; never fails.
[[nodiscard]] bool equation_refused(std::string_view tex) noexcept;

} // namespace quorvello::math
