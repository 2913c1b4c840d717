/*
 * Routes equations and publishing through parts loaded on first use: each function asks the loader
 * for its part's table and either calls the part's entry or falls back to a failure built from the
 * loader's sentence.
 */
#include "cli/parts/lazy_parts.h"

#include "cli/parts/part_loader.h"

#include <cstdio>
#include <utility>

namespace quorvello::parts {

exports::ExportMath lazy_export_math(std::string script) {
    auto part = installed_math_part();
    if (part) {
        return (*part)->export_math(std::move(script));
    }
    return [sentence = std::move(part.error())](exports::ExportOptions &options) {
        options.office_math = [sentence](std::string_view, bool) {
            return std::expected<std::string, std::string>(std::unexpect, sentence);
        };
        // Office and SVG equations share one failing function, since both answer text rather than
        // a drawn equation.
        options.svg_math = options.office_math;
        options.vector_math = [sentence](std::string_view, bool) {
            return std::expected<render::RenderedEquation, std::string>(std::unexpect, sentence);
        };
    };
}

int run_publisher_part(int argc, char **argv) {
    auto part = installed_publisher_part();
    if (!part) {
        std::fprintf(stderr, "quorvello: %s\n", part.error().c_str());
        return 1;
    }
    return (*part)->run(argc, argv);
}

} // namespace quorvello::parts
