/*
 * Builds the three equation functions an export uses, each a lambda that captures a math engine by
 * reference and turns its result into the string-or-sentence answer the writers expect. Office
 * Math and vector drawings pass the typesetter's own error message through, while the SVG function
 * answers one fixed sentence for any failure. add_export_math sets all three on one options
 * object; the two ExportMath factories defer that call, on an engine the caller keeps or on one
 * built from a script.
 */
#include "engine/export/export_math.h"

#include "engine/math/equation_vector.h"
#include "engine/math/error.h"
#include "engine/math/office_math.h"
#include "engine/math/preview_math.h"

#include <memory>
#include <utility>

namespace quorvello::exports {

namespace {

math::Display display_of(bool display) {
    return display ? math::Display::Block : math::Display::InlineMath;
}

} // namespace

exports::OfficeMathFunction office_math_function(const math::MathEngine &engine) {
    return
        [&engine](std::string_view tex, bool display) -> std::expected<std::string, std::string> {
            auto office = math::equation_office(engine, tex, display_of(display));
            if (!office) {
                return std::unexpected(std::move(office.error().message));
            }
            return std::move(*office);
        };
}

exports::SvgMathFunction svg_math_function(const math::MathEngine &engine) {
    return [&engine](std::string_view tex,
                     bool display) -> std::expected<std::string, std::string> {
        auto drawn =
            math::preview_equation(engine, math::Equation{std::string(tex), display_of(display)});
        if (!drawn) {
            return std::unexpected(std::string(math::kUnsupportedEquation));
        }
        return std::move(drawn->svg);
    };
}

exports::VectorMathFunction vector_math_function(const math::MathEngine &engine) {
    return [&engine](std::string_view tex,
                     bool display) -> std::expected<render::RenderedEquation, std::string> {
        auto drawn = math::equation_vector(engine, tex, display_of(display));
        if (!drawn) {
            return std::unexpected(std::move(drawn.error().message));
        }
        return std::move(*drawn);
    };
}

void add_export_math(exports::ExportOptions &options, const math::MathEngine &engine) {
    options.office_math = office_math_function(engine);
    options.svg_math = svg_math_function(engine);
    options.vector_math = vector_math_function(engine);
}

ExportMath export_math_on(const math::MathEngine &engine) {
    return [&engine](ExportOptions &options) { add_export_math(options, engine); };
}

ExportMath export_math_from_script(std::string script) {
    // The shared pointer keeps the engine alive for as long as some copy of the returned function
    // exists, and the equation functions it installs hold plain references to that engine, so they
    // stay usable only within that lifetime.
    auto engine = std::make_shared<const math::MathEngine>(std::move(script));
    return [engine](ExportOptions &options) { add_export_math(options, *engine); };
}

} // namespace quorvello::exports
