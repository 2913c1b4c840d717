/*
 * Tests the string helpers that take an svg element out of typesetter markup, read its viewBox,
 * rewrite one attribute, recolour currentColor and print numbers. Each test is table-driven, with
 * the input as the failure message.
 */
#include "engine/math/svg_markup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quorvello::math {
namespace {

struct ElementCase {
    std::string_view markup;
    std::optional<std::string_view> element;
};

// The span runs from the first "<svg" to the last "</svg>", so nested elements are kept and
// trailing text is dropped. The result is empty when there is no closing tag or when the only one
// comes before the opening.
TEST(SvgMarkup, ElementRunsFromFirstOpeningToLastClosing) {
    const ElementCase cases[] = {
        {R"(<mjx-container><svg a="1"><g/></svg></mjx-container>)", R"(<svg a="1"><g/></svg>)"},
        {"<svg><svg></svg></svg>tail", "<svg><svg></svg></svg>"},
        {"<svg>", std::nullopt},
        {"</svg><svg>", std::nullopt},
        {"no markup", std::nullopt},
    };
    for (const ElementCase &c : cases) {
        EXPECT_EQ(svg_element(c.markup), c.element) << c.markup;
    }
}

// One svg tag, whether its viewBox should parse and the four numbers expected when it does.
struct ViewBoxCase {
    std::string_view svg;
    bool valid;
    ViewBox box;
};

// Commas and runs of spaces both separate values, and there must be exactly four plain finite
// numbers. Units, inf, nan and 1e400 (beyond the double range) are refused, and "data-viewBox"
// does not count as the attribute.
TEST(SvgMarkup, ViewBoxNeedsFourFiniteNumbers) {
    const ViewBoxCase cases[] = {
        {R"(<svg viewBox="0 -833.9 3461.9 1177.3">)", true, {0, -833.9, 3461.9, 1177.3}},
        {R"(<svg viewBox="0,0 , 10,20">)", true, {0, 0, 10, 20}},
        {R"(<svg viewBox="  1 2 3 4  ">)", true, {1, 2, 3, 4}},
        {R"(<svg viewBox="0 0 10">)", false, {}},
        {R"(<svg viewBox="0 0 10 20 30">)", false, {}},
        {R"(<svg viewBox="0 0 x 20">)", false, {}},
        {R"(<svg viewBox="0 0 10px 20">)", false, {}},
        {R"(<svg viewBox="0 0 inf 20">)", false, {}},
        {R"(<svg viewBox="0 0 nan 20">)", false, {}},
        {R"(<svg viewBox="0 0 1e400 20">)", false, {}},
        {R"(<svg viewBox="">)", false, {}},
        {R"(<svg width="1">)", false, {}},
        {R"(<svg data-viewBox="0 0 1 1">)", false, {}},
    };
    for (const ViewBoxCase &c : cases) {
        const auto box = view_box(c.svg);
        ASSERT_EQ(box.has_value(), c.valid) << c.svg;
        if (box) {
            EXPECT_EQ(box->x, c.box.x) << c.svg;
            EXPECT_EQ(box->y, c.box.y) << c.svg;
            EXPECT_EQ(box->width, c.box.width) << c.svg;
            EXPECT_EQ(box->height, c.box.height) << c.svg;
        }
    }
}

struct ReplaceCase {
    std::string_view svg;
    std::string_view name;
    std::string_view value;
    std::string_view expected;
};

// The name must match a whole attribute, so stroke-width and min-width inside a style are left
// alone, and only the first match changes. An empty value is written as is, and an unterminated
// value leaves the markup untouched.
TEST(SvgMarkup, ReplacesOnlyTheFirstWholeAttribute) {
    const ReplaceCase cases[] = {
        {R"(<svg width="2ex" height="1ex"><rect width="5"/></svg>)", "width", "32px",
         R"(<svg width="32px" height="1ex"><rect width="5"/></svg>)"},
        {R"(<svg stroke-width="0" width="2ex">)", "width", "7",
         R"(<svg stroke-width="0" width="7">)"},
        {R"(<svg style="min-width: 1ex" height="1ex">)", "width", "7",
         R"(<svg style="min-width: 1ex" height="1ex">)"},
        {R"(<svg height="1ex">)", "height", "", R"(<svg height="">)"},
        {R"(<svg height="1ex)", "height", "9", R"(<svg height="1ex)"},
    };
    for (const ReplaceCase &c : cases) {
        std::string svg(c.svg);
        replace_first_attribute(svg, c.name, c.value);
        EXPECT_EQ(svg, c.expected) << c.svg;
    }
}

// Every occurrence is replaced, even in text content, while other colours stay as they are.
TEST(SvgMarkup, RecoloursEveryCurrentColor) {
    std::string svg =
        R"(<g stroke="currentColor" fill="currentColor"><rect fill="red"/>currentColor)";
    recolour_ink(svg);
    EXPECT_EQ(svg, R"(<g stroke="#292e2a" fill="#292e2a"><rect fill="red"/>#292e2a)");
}

// Prints the shortest text that reads back as the same double. 572 × 0.016 is not exactly 9.152 in
// binary floating point, hence the long tail.
TEST(SvgMarkup, NumbersAreShortestExact) {
    const std::pair<double, std::string_view> cases[] = {
        {3000, "3000"},
        {12.5, "12.5"},
        {0.016, "0.016"},
        {572 * 0.016, "9.152000000000001"},
        {3461.9 * 0.016, "55.3904"},
        {0, "0"},
        {-1.25, "-1.25"},
    };
    for (const auto &[value, text] : cases) {
        EXPECT_EQ(format_number(value), text);
    }
}

} // namespace
} // namespace quorvello::math
