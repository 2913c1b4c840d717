#pragma once

#include "engine/jobs/error.h"

#include <string_view>

namespace quorvello::math {

/// The engine's one failure value: a user-facing sentence, shown unchanged. Equation steps
/// fail with `Error{"sentence"}`, so their errors pass into previews and exports as they are.
using Error = jobs::Error;

/// A refused equation, a TeX error or any other typesetting failure.
inline constexpr std::string_view kUnsupportedEquation = "Unsupported equation.";
/// The typeset drawing has no usable viewBox or too much markup.
inline constexpr std::string_view kEquationTooComplex = "Equation is too complex.";
/// The typeset drawing is wider or taller than 3000 points.
inline constexpr std::string_view kEquationTooLarge = "Equation is too large.";
/// The equation's MathML holds a node with no Office Math counterpart.
inline constexpr std::string_view kNeedsOtherOfficeForm =
    "This equation needs a different Office Math representation.";

} // namespace quorvello::math
