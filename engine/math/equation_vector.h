#pragma once

#include "engine/math/equations.h"
#include "engine/math/error.h"
#include "engine/math/math_engine.h"
#include "engine/render/preview.h"

#include <expected>
#include <string_view>

namespace quorvello::math {

/// Units per em of vector drawings (1 unit = 1 point).
inline constexpr double kVectorEmUnits = 12;
/// Largest drawing width or height, in points.
inline constexpr double kMaxVectorPoints = 3000;
/// Longest drawing markup, in UTF-16 code units.
inline constexpr std::size_t kMaxVectorSvgLength = 1'000'000;

/// The vector form of typeset `markup` (steps after typesetting): the SVG element with its
/// first `width` and `height` set to the viewBox size × 0.012 without a unit, ink recoloured.
/// Fails with "Equation is too complex." without an SVG element, without a viewBox of four
/// finite numbers or above 1,000,000 characters, and with "Equation is too large." when
/// either size exceeds 3000 points.
[[nodiscard]] std::expected<render::RenderedEquation, Error>
vector_from_markup(std::string_view markup);

/// The equation as an SVG drawing measured in points for the PDF export: 12 units per em, the
/// SVG element's first `width` and `height` set to the viewBox size × 0.012 without a unit,
/// ink recoloured; `width` and `height` of the result in points.
/// Fails with "Unsupported equation." when the guard refuses it or typesetting fails, with
/// "Equation is too complex." without a viewBox of four finite numbers or above 1,000,000
/// characters of markup, and with "Equation is too large." when either size exceeds 3000.
[[nodiscard]] std::expected<render::RenderedEquation, Error>
equation_vector(const MathEngine &engine, std::string_view tex, Display display);

} // namespace quorvello::math
