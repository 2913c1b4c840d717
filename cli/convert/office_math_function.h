#pragma once

#include "engine/export/export_format.h"
#include "engine/math/math_engine.h"

namespace quorvello::convert {

/// The exporter's equation function on `engine`: each equation as one Office Math fragment
/// (`<m:oMath>`…), or the typesetter's sentence when Office Math cannot express it, so that
/// the DOCX writer keeps that equation as TeX source with its warning. The typesetter is
/// loaded only when the first equation arrives, on the calling thread. `engine` must outlive
/// the function.
[[nodiscard]] exports::OfficeMathFunction office_math_function(const math::MathEngine &engine);

} // namespace quorvello::convert
