/*
 * Adapts the math engine into the exporter's Office Math callback. The returned function converts
 * each TeX equation, choosing block or inline display from its flag, and passes the engine's error
 * message through as its failure.
 */
#include "cli/convert/office_math_function.h"

#include "engine/math/office_math.h"

namespace quorvello::convert {

exports::OfficeMathFunction office_math_function(const math::MathEngine &engine) {
    return
        [&engine](std::string_view tex, bool display) -> std::expected<std::string, std::string> {
            auto office = math::equation_office(
                engine, tex, display ? math::Display::Block : math::Display::InlineMath);
            if (!office) {
                return std::unexpected(std::move(office.error().message));
            }
            return std::move(*office);
        };
}

} // namespace quorvello::convert
