/*
 * Turns typeset SVG markup into a drawing sized in points for export. equation_vector runs the
 * guard and asks the engine for SVG at kVectorEmUnits per em. It then hands the markup to
 * vector_from_markup, which checks it, scales the viewBox and rewrites the size attributes.
 */
#include "engine/math/equation_vector.h"

#include "engine/math/equation_guard.h"
#include "engine/math/svg_markup.h"
#include "engine/text/utf16.h"

namespace quorvello::math {
namespace {

// 12 / 1000 = 0.012 points per viewBox unit.
constexpr double kPointsPerUnit = kVectorEmUnits / 1000;

std::unexpected<Error> fail(std::string_view message) {
    return std::unexpected(Error{std::string(message)});
}

} // namespace

std::expected<render::RenderedEquation, Error> vector_from_markup(std::string_view markup) {
    const auto element = svg_element(markup);
    if (!element) {
        return fail(kEquationTooComplex);
    }
    const auto box = view_box(*element);
    // Both limits are checked before any scaling or copying of the element.
    if (!box || text::utf16_length(*element) > kMaxVectorSvgLength) {
        return fail(kEquationTooComplex);
    }
    // A viewBox 50000 units wide gives 600 points; anything above 250000 units exceeds
    // kMaxVectorPoints.
    const double width = box->width * kPointsPerUnit;
    const double height = box->height * kPointsPerUnit;
    if (width > kMaxVectorPoints || height > kMaxVectorPoints) {
        return fail(kEquationTooLarge);
    }
    render::RenderedEquation drawing{std::string(*element), width, height};
    replace_first_attribute(drawing.svg, "width", format_number(width));
    replace_first_attribute(drawing.svg, "height", format_number(height));
    recolour_ink(drawing.svg);
    return drawing;
}

std::expected<render::RenderedEquation, Error>
equation_vector(const MathEngine &engine, std::string_view tex, Display display) {
    // The guard runs first, so refused TeX never reaches the engine.
    if (equation_refused(tex)) {
        return fail(kUnsupportedEquation);
    }
    const auto markup = engine.svg(tex, display, kVectorEmUnits);
    if (!markup) {
        return fail(kUnsupportedEquation);
    }
    return vector_from_markup(*markup);
}

} // namespace quorvello::math
