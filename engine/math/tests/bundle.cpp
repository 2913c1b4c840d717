/*
 * Reads the typesetter script from a build-time path once per test binary and builds one
 * MathEngine on it that all tests share. Both are function-local statics, so the first caller on
 * any thread initialises them once.
 */
#include "engine/math/tests/bundle.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quorvello::math::testing {

const std::string &bundle_script() {
    // If the file is missing, the throw leaves the static uninitialised, so each later call tries
    // the file again and throws again.
    static const std::string script = [] {
        std::ifstream file(QUORVELLO_MATHJAX_BUNDLE, std::ios::binary);
        if (!file) {
            throw std::runtime_error("missing " QUORVELLO_MATHJAX_BUNDLE);
        }
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }();
    return script;
}

const MathEngine &shared_engine() {
    static const MathEngine engine(bundle_script());
    return engine;
}

} // namespace quorvello::math::testing
