/*
 * Tests two ways of producing a vector drawing. equation_vector goes through the shared engine
 * from TeX, and vector_from_markup starts from typesetter markup built by typeset_markup. Together
 * they fix the rules: width and height are viewBox units times 0.012, written without units by
 * format_number, with currentColor replaced by the ink colour. A drawing larger than 3000 on
 * either side fails as too large. A guard refusal, TeX error or bad text gives "Unsupported
 * equation.", and bad markup gives "Equation is too complex.".
 */
#include "engine/math/equation_vector.h"

#include "engine/math/svg_markup.h"
#include "engine/math/tests/bundle.h"
#include "engine/math/tests/markup_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvello::math {
namespace {

using testing::shared_engine;

std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

// Needs a leading space before the name, matching attribute_value, so "width" never matches inside
// stroke-width.
std::string attribute(std::string_view svg, std::string_view name) {
    const std::string key = " " + std::string(name) + "=\"";
    const std::size_t begin = svg.find(key) + key.size();
    return std::string(svg.substr(begin, svg.find('"', begin) - begin));
}

// For example, matrix(2, 2, "a") gives \begin{matrix}a&a\\a&a\end{matrix}.
std::string matrix(int rows, int columns, std::string_view cell) {
    std::string row;
    for (int c = 0; c < columns; ++c) {
        row += (c == 0 ? "" : "&") + std::string(cell);
    }
    std::string tex = R"(\begin{matrix})";
    for (int r = 0; r < rows; ++r) {
        tex += (r == 0 ? "" : R"(\\)") + row;
    }
    return tex + R"(\end{matrix})";
}

TEST(EquationVector, MeasuresInPointsWithoutUnits) {
    const std::pair<std::string_view, Display> cases[] = {
        {"x", Display::InlineMath},
        {R"(\sum_{i=1}^{n} x_i^2)", Display::Block},
        {R"(\boxed{x})", Display::Block},
        {R"(\int_0^1 \frac{\sqrt{x}}{1+x}\,dx)", Display::InlineMath},
    };
    for (const auto &[tex, display] : cases) {
        const auto drawing = equation_vector(shared_engine(), tex, display);
        ASSERT_TRUE(drawing) << tex << ": " << drawing.error().message;
        const auto box = view_box(drawing->svg);
        ASSERT_TRUE(box) << tex;
        // Compared exactly, not approximately, so the drawing must scale the parsed viewBox by
        // exactly 0.012, with no rounding.
        EXPECT_EQ(drawing->width, box->width * 0.012) << tex;
        EXPECT_EQ(drawing->height, box->height * 0.012) << tex;
        // The attribute text must be the format_number form of the same double, so "12.5" rather
        // than "12.50".
        EXPECT_EQ(attribute(drawing->svg, "width"), format_number(drawing->width)) << tex;
        EXPECT_EQ(attribute(drawing->svg, "height"), format_number(drawing->height)) << tex;
        EXPECT_TRUE(drawing->svg.starts_with("<svg")) << tex;
        EXPECT_EQ(drawing->svg.find("currentColor"), std::string::npos) << tex;
        EXPECT_NE(drawing->svg.find("#292e2a"), std::string::npos) << tex;
    }
}

TEST(EquationVector, FailsWithItsThreeSentences) {
    const std::tuple<std::string_view, std::string, std::string_view> cases[] = {
        {"refused link", R"(\href{https://example.com}{x})", "Unsupported equation."},
        {"refused macro", R"(\newcommand{\x}{1}\x)", "Unsupported equation."},
        {"too long", repeat("x", 16385), "Unsupported equation."},
        {"TeX error", R"(\frac{a)", "Unsupported equation."},
        {"invalid UTF-8", "\xff", "Unsupported equation."},
        {"wider than 3000 pt", repeat("x", 500), "Equation is too large."},
        {"taller than 3000 pt", matrix(200, 1, "a"), "Equation is too large."},
    };
    for (const auto &[name, tex, message] : cases) {
        // Every case fails for a different reason, yet each must produce one of the three fixed
        // messages asserted below.
        const auto drawing = equation_vector(shared_engine(), tex, Display::Block);
        ASSERT_FALSE(drawing) << name;
        EXPECT_EQ(drawing.error().message, message) << name;
    }
    // The preview's 3000 px bound is tighter: this one only fits as a vector drawing.
    EXPECT_TRUE(equation_vector(shared_engine(), repeat("x ", 400), Display::InlineMath));
}

struct MarkupCase {
    std::string_view name;
    std::string markup;
    std::string_view error;
    double width = 0;
    double height = 0;
};

TEST(VectorFromMarkup, AppliesTheViewBoxAndLengthLimits) {
    using testing::typeset_markup;
    // 250000 × 0.012 is exactly 3000, which is still allowed, while 250001 gives 3000.012, which
    // is too large. An all-zero box is valid and gives a 0 × 0 drawing. The character limit
    // applies to the SVG element alone, since the fixture pads that element to the exact length:
    // 1,000,000 passes and one more fails.
    const MarkupCase cases[] = {
        {"ordinary", typeset_markup("0 -442 572 453"), "", 572 * 0.012, 453 * 0.012},
        {"exactly 3000 pt", typeset_markup("0 0 250000 250000"), "", 3000, 3000},
        {"empty box", typeset_markup("0 0 0 0"), "", 0, 0},
        {"1,000,000 characters", typeset_markup("0 0 10 10", 1'000'000), "", 0.12, 0.12},
        {"1,000,001 characters", typeset_markup("0 0 10 10", 1'000'001),
         "Equation is too complex."},
        {"no viewBox numbers", typeset_markup("none"), "Equation is too complex."},
        {"infinite", typeset_markup("0 0 1e999 1"), "Equation is too complex."},
        {"no svg element", "<mjx-container/>", "Equation is too complex."},
        {"wider than 3000 pt", typeset_markup("0 0 250001 10"), "Equation is too large."},
        {"taller than 3000 pt", typeset_markup("0 0 10 250001"), "Equation is too large."},
    };
    for (const MarkupCase &c : cases) {
        const auto drawing = vector_from_markup(c.markup);
        if (!c.error.empty()) {
            ASSERT_FALSE(drawing) << c.name;
            EXPECT_EQ(drawing.error().message, c.error) << c.name;
            continue;
        }
        ASSERT_TRUE(drawing) << c.name << ": " << drawing.error().message;
        EXPECT_EQ(drawing->width, c.width) << c.name;
        EXPECT_EQ(drawing->height, c.height) << c.name;
        // The style is kept and the ex-sized width and height are replaced in place, in their
        // original order, before viewBox.
        EXPECT_TRUE(drawing->svg.starts_with(R"(<svg style="vertical-align: -0.025ex;" width=")" +
                                             format_number(c.width) + R"(" height=")" +
                                             format_number(c.height) + R"(" viewBox=")"))
            << c.name;
        EXPECT_EQ(drawing->svg.find("currentColor"), std::string::npos) << c.name;
    }
}

} // namespace
} // namespace quorvello::math
