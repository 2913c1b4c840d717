#pragma once

#include <string_view>

#ifndef QUORVELLO_MATH_SCRIPT_ASSET
#error "QUORVELLO_MATH_SCRIPT_ASSET comes from engine/math/CMakeLists.txt; link quorvello_math"
#endif

namespace quorvello::math {

/// Where the typesetter script (the MathJax bundle that `MathEngine` runs) sits in the host's
/// asset table. The build places the bundle there; this is the one spelling of the path.
inline constexpr std::string_view kScriptAssetPath = QUORVELLO_MATH_SCRIPT_ASSET;

} // namespace quorvello::math
