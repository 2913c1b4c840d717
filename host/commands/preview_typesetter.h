#pragma once

#include "engine/math/math_engine.h"
#include "engine/math/preview_math.h"

#include <string>
#include <utility>

namespace quorvello::host::commands {

/// The preview's typesetter and its cache of recent equations: built once, shared by every
/// worker thread (each thread gets its own script context on first use).
struct PreviewTypesetter {
    /// `script` is the typesetter bundle's JavaScript source.
    explicit PreviewTypesetter(std::string script) : engine(std::move(script)) {}

    math::MathEngine engine;
    math::PreviewMathCache cache;
};

} // namespace quorvello::host::commands
