#pragma once

#include "engine/math/math_engine.h"

#include <string>

namespace quorvello::math::testing {

/// The built typesetter script (math-dist/math/mathjax.js in the build tree).
const std::string &bundle_script();

/// One engine for a whole test binary, as the program keeps one.
const MathEngine &shared_engine();

} // namespace quorvello::math::testing
