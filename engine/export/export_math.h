#pragma once

#include "engine/export/export_format.h"
#include "engine/math/math_engine.h"

#include <string>

namespace quorvello::exports {

/// The exporter's equation function on `engine`: each equation as one Office Math fragment
/// (`<m:oMath>`…), or the typesetter's sentence when Office Math cannot express it, so that
/// the DOCX writer keeps that equation as TeX source with its warning. The typesetter is
/// loaded only when the first equation arrives, on the calling thread. `engine` must outlive
/// the function.
[[nodiscard]] exports::OfficeMathFunction office_math_function(const math::MathEngine &engine);

/// The HTML export's equation function on `engine`: each equation typeset as the preview
/// typesets it (its guard, 16 px per em, its size limits, recoloured ink), as one SVG element,
/// or "Unsupported equation." when it cannot be drawn, so that the page keeps its TeX. Loads
/// the typesetter like office_math_function(). `engine` must outlive the function.
[[nodiscard]] exports::SvgMathFunction svg_math_function(const math::MathEngine &engine);

/// The PDF export's equation function on `engine`: each equation as a drawing measured in
/// points (math::equation_vector), or the typesetter's sentence. `engine` must outlive it.
[[nodiscard]] exports::VectorMathFunction vector_math_function(const math::MathEngine &engine);

/// Gives an export its equation functions on `engine` (Office Math for DOCX, SVG for HTML,
/// drawings for PDF):
/// the one place the command line and the desktop host equip their exports with equations.
/// `engine` must outlive `options`' functions.
void add_export_math(exports::ExportOptions &options, const math::MathEngine &engine);

/// add_export_math() on `engine` as one function, for callers that equip exports later.
/// `engine` must outlive the function and the options it equips.
[[nodiscard]] exports::ExportMath export_math_on(const math::MathEngine &engine);

/// Equation functions on a typesetter made from `script` (the MathJax bundle) and kept by the
/// answer: every export it equips typesets on that one engine, loaded on its first equation.
[[nodiscard]] exports::ExportMath export_math_from_script(std::string script);

} // namespace quorvello::exports
