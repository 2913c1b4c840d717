/*
 * Tests the TeX preview path from one equation up to a whole preview request. preview_equation
 * typesets one equation with the shared engine into a sized, recoloured SVG, and
 * preview_from_markup applies the viewBox and length limits to raw typesetter markup.
 * PreviewMathCache keeps 32 entries and drops the oldest stored. render_preview_math maps a list
 * of equations through that cache, and fill_preview_math fills a PreviewRequest's math map, which
 * render::render_preview then inlines. Every test shares shared_engine() but builds its own cache,
 * so cache contents never carry over between tests.
 */
#include "engine/math/preview_math.h"

#include "engine/jobs/cancellation_token.h"
#include "engine/math/svg_markup.h"
#include "engine/math/tests/bundle.h"
#include "engine/math/tests/markup_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace quorvello::math {
namespace {

using render::RenderedEquation;
using testing::bundle_script;
using testing::shared_engine;

constexpr Display kInline = Display::InlineMath;
constexpr Display kBlock = Display::Block;

// Concatenates `piece` `times` times, so repeat("x ", 3) gives "x x x ". The tests use it to push
// an input just over or just under a length or width limit.
std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

// The leading space in the key keeps "width" from matching inside "stroke-width". Only the first
// occurrence is read, which is the root element's attribute when it comes first in the markup.
std::string attribute(std::string_view svg, std::string_view name) {
    const std::string key = " " + std::string(name) + "=\"";
    const std::size_t begin = svg.find(key) + key.size();
    return std::string(svg.substr(begin, svg.find('"', begin) - begin));
}

// One TeX source paired with the display kind it is typeset as.
struct SizeCase {
    std::string_view tex;
    Display display;
};

// Width and height are compared exactly, so the code under test must compute viewBox size times
// 0.016 the same way this test does. For example, a viewBox width of 572 gives 9.152000000000001
// px.
TEST(PreviewEquation, SizesInPixelsFromTheViewBoxAndInksTheDrawing) {
    const SizeCase cases[] = {
        {"x", kInline},
        {R"(\sum_{i=1}^{n} x_i^2)", kInline},
        {R"(\sum_{i=1}^{n} x_i^2)", kBlock},
        {R"(\frac{a}{b})", kBlock},
    };
    for (const SizeCase &c : cases) {
        const auto rendered = preview_equation(shared_engine(), {std::string(c.tex), c.display});
        ASSERT_TRUE(rendered) << c.tex;
        const auto box = view_box(rendered->svg);
        ASSERT_TRUE(box) << c.tex;
        EXPECT_EQ(rendered->width, box->width * 0.016) << c.tex;
        EXPECT_EQ(rendered->height, box->height * 0.016) << c.tex;
        // The px attributes must be written with format_number's text, so the attribute and the
        // stored double agree digit for digit.
        EXPECT_EQ(attribute(rendered->svg, "width"), format_number(rendered->width) + "px");
        EXPECT_EQ(attribute(rendered->svg, "height"), format_number(rendered->height) + "px");
        EXPECT_TRUE(rendered->svg.starts_with("<svg")) << c.tex;
        EXPECT_TRUE(rendered->svg.ends_with("</svg>")) << c.tex;
        // Ink must be recoloured: no currentColor may remain, and the fixed colour must appear as
        // a fill.
        EXPECT_EQ(rendered->svg.find("currentColor"), std::string::npos) << c.tex;
        EXPECT_NE(rendered->svg.find(R"(fill="#292e2a")"), std::string::npos) << c.tex;
        // Each drawing carries its own glyph paths instead of referring to a shared cache.
        EXPECT_EQ(rendered->svg.find("<use"), std::string::npos) << c.tex;
        EXPECT_NE(rendered->svg.find("<path"), std::string::npos) << c.tex;
    }
}

// The same sum is typeset both ways; display mode sets the limits above and below the sign, so the
// display version is expected to be taller.
TEST(PreviewEquation, DisplayEquationsAreTypesetAsDisplays) {
    const auto inline_sum = preview_equation(shared_engine(), {R"(\sum_{i=1}^{n} i)", kInline});
    const auto display_sum = preview_equation(shared_engine(), {R"(\sum_{i=1}^{n} i)", kBlock});
    ASSERT_TRUE(inline_sum && display_sum);
    EXPECT_GT(display_sum->height, inline_sum->height);
}

// Joins `columns` copies of `cell` with & into one row, then joins `rows` such rows with \\. For
// example, matrix(2, 2, "a") gives \begin{matrix}a&a\\a&a\end{matrix}.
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

// Every case must come back empty, not as an error, so the caller just leaves the formula out.
// 16385 is one character past the 16384-character TeX buffer. "\xc3\x28" is a two-byte lead
// followed by a byte that is not a continuation byte. 400 "x " pairs pass the 3000 px width limit
// while 300 stay inside it, and 200 matrix rows pass the height limit.
TEST(PreviewEquation, SkipsWhatCannotBeShown) {
    const std::pair<std::string_view, Equation> cases[] = {
        {"refused", {R"(\href{https://example.com}{x})", kInline}},
        {"refused definition", {R"(\def\x{y}\x)", kBlock}},
        {"too long", {repeat("x", 16385), kInline}},
        {"malformed", {R"(\frac{a)", kInline}},
        {"invalid UTF-8", {"\xc3\x28", kInline}},
        {"wider than 3000 px", {repeat("x ", 400), kInline}},
        {"taller than 3000 px", {matrix(200, 1, "a"), kBlock}},
    };
    for (const auto &[name, equation] : cases) {
        EXPECT_FALSE(preview_equation(shared_engine(), equation)) << name;
    }
    // Just inside the limits.
    EXPECT_TRUE(preview_equation(shared_engine(), {repeat("x ", 300), kInline}));
}

// One raw markup input with whether it should be shown and, if so, its expected pixel width and
// height.
struct MarkupCase {
    std::string_view name;
    std::string markup;
    bool shown;
    double width;
    double height;
};

// Both limits are inclusive. 187500 × 0.016 is exactly 3000 and is kept, while 187501 gives
// 3000.016 and is refused. The length cap counts UTF-16 code units, so a two-byte UTF-8 character
// counts once.
TEST(PreviewFromMarkup, AppliesTheViewBoxAndLengthLimits) {
    using testing::typeset_markup;
    const MarkupCase cases[] = {
        {"ordinary", typeset_markup("0 -442 572 453"), true, 572 * 0.016, 453 * 0.016},
        {"exactly 3000 px wide", typeset_markup("0 0 187500 10"), true, 3000, 10 * 0.016},
        {"exactly 3000 px tall", typeset_markup("0 0 10 187500"), true, 10 * 0.016, 3000},
        {"wider than 3000 px", typeset_markup("0 0 187501 10"), false, 0, 0},
        {"taller than 3000 px", typeset_markup("0 0 10 187501"), false, 0, 0},
        {"zero width", typeset_markup("0 0 0 10"), false, 0, 0},
        {"negative height", typeset_markup("0 0 10 -5"), false, 0, 0},
        {"three numbers", typeset_markup("0 0 10"), false, 0, 0},
        {"not a number", typeset_markup("0 0 10 NaN"), false, 0, 0},
        {"no svg element", "<mjx-container></mjx-container>", false, 0, 0},
        {"500,000 characters", typeset_markup("0 0 10 10", 500'000), true, 0.16, 0.16},
        {"500,001 characters", typeset_markup("0 0 10 10", 500'001), false, 0, 0},
        // Characters are UTF-16 code units, not bytes: 1,000,000 bytes of "é" are fine.
        {"500,000 characters of two bytes", typeset_markup("0 0 10 10", 500'000, "\xC3\xA9"), true,
         0.16, 0.16},
    };
    for (const MarkupCase &c : cases) {
        const auto rendered = preview_from_markup(c.markup);
        // ASSERT rather than EXPECT, so a mismatch stops before the optional is dereferenced
        // below.
        ASSERT_EQ(rendered.has_value(), c.shown) << c.name;
        if (!rendered) {
            continue;
        }
        EXPECT_EQ(rendered->width, c.width) << c.name;
        EXPECT_EQ(rendered->height, c.height) << c.name;
        // The output must open with the fixed vertical-align style, then width and height in px,
        // then the viewBox, in exactly this order.
        EXPECT_TRUE(rendered->svg.starts_with(R"(<svg style="vertical-align: -0.025ex;" width=")" +
                                              format_number(c.width) + R"(px" height=")" +
                                              format_number(c.height) + R"(px" viewBox=")"))
            << c.name;
        EXPECT_TRUE(rendered->svg.ends_with("</svg>")) << c.name;
        // Both stroke and fill get the ink colour, and stroke-width is set to "0".
        EXPECT_NE(rendered->svg.find(R"(stroke="#292e2a" fill="#292e2a" stroke-width="0")"),
                  std::string::npos)
            << c.name;
    }
}

// Traces the eviction rule. Keys 0..31 fill the 32 slots. Finding "0" does not move it, so storing
// "32" still evicts "0", and the keys run 1..32. Storing "5" again then replaces only its value
// and keeps its place.
TEST(PreviewMathCache, DropsTheEntryStoredFirstAndHitsDoNotRefresh) {
    PreviewMathCache cache;
    // Gives each index a distinct value, so a found entry can be matched to the store that made
    // it.
    const auto rendered = [](int i) { return RenderedEquation{std::to_string(i), 1, 1}; };
    for (int i = 0; i < 32; ++i) {
        cache.store({std::to_string(i), kInline}, rendered(i));
    }
    ASSERT_EQ(cache.keys().size(), 32U);
    ASSERT_TRUE(cache.find({"0", kInline}));    // a hit on the oldest entry…
    EXPECT_FALSE(cache.find({"0", kBlock}));    // the display kind is part of the key
    cache.store({"32", kInline}, rendered(32)); // …does not save it
    EXPECT_FALSE(cache.find({"0", kInline}));
    EXPECT_EQ(cache.find({"1", kInline}), rendered(1));
    EXPECT_EQ(cache.find({"32", kInline}), rendered(32));
    const auto keys = cache.keys();
    ASSERT_EQ(keys.size(), 32U);
    EXPECT_EQ(keys.front(), (Equation{"1", kInline}));
    EXPECT_EQ(keys.back(), (Equation{"32", kInline}));
    cache.store({"5", kInline}, rendered(99)); // storing again keeps the place in line
    EXPECT_EQ(cache.keys(), keys);
    EXPECT_EQ(cache.find({"5", kInline}), rendered(99));
}

TEST(RenderPreviewMath, MapsEachTexAndLeavesFailuresOut) {
    PreviewMathCache cache;
    const std::vector<Equation> equations = {{"a^2", kInline},
                                             {R"(\frac{1}{2})", kBlock},
                                             {R"(\frac{a)", kInline},
                                             {R"(\url{x})", kInline}};
    const auto map = render_preview_math(equations, shared_engine(), cache);
    ASSERT_TRUE(map);
    ASSERT_EQ(map->size(), 2U);
    EXPECT_EQ(map->at("a^2"), preview_equation(shared_engine(), equations[0]));
    EXPECT_EQ(map->at(R"(\frac{1}{2})"), preview_equation(shared_engine(), equations[1]));
    EXPECT_EQ(cache.keys(), (std::vector<Equation>{equations[0], equations[1]}));
}

// The remembered SVG is not real typesetter output, so getting it back verbatim shows that a cache
// hit skips typesetting.
TEST(RenderPreviewMath, UsesTheCacheBeforeTypesetting) {
    PreviewMathCache cache;
    const RenderedEquation remembered{"<svg>remembered</svg>", 3, 4};
    cache.store({"y", kBlock}, remembered);
    const std::vector<Equation> equations = {{"y", kBlock}, {"y2", kInline}};
    const auto map = render_preview_math(equations, shared_engine(), cache);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->at("y"), remembered);
    EXPECT_NE(map->at("y2").svg.find("<svg"), std::string::npos);
    // A different display kind is another key, typeset afresh.
    const std::vector<Equation> other = {{"y", kInline}};
    const auto again = render_preview_math(other, shared_engine(), cache);
    ASSERT_TRUE(again);
    EXPECT_NE(again->at("y"), remembered);
}

// Unlike a single bad equation, a typesetter that fails to load fails the whole call. A token
// raised before the call also fails it, with the fixed cancellation message, and the error reports
// itself as a cancellation.
TEST(RenderPreviewMath, FailsWhenTheTypesetterDoesNotLoadOrTheJobIsCancelled) {
    PreviewMathCache cache;
    const MathEngine broken{"not a script"};
    const std::vector<Equation> equations = {{"x", kInline}};
    EXPECT_FALSE(render_preview_math(equations, broken, cache));
    jobs::CancellationToken cancel;
    cancel.raise();
    const auto cancelled = render_preview_math(equations, shared_engine(), cache, &cancel);
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error().message, "Conversion cancelled.");
    EXPECT_TRUE(cancelled.error().is_cancelled());
}

// Names the equations x_{0}, x_{1} and so on, and makes every fifth one (indices 4, 9, 14…) a
// display. With 40 equations that gives 8 displays.
std::vector<Equation> numbered_equations(int count) {
    std::vector<Equation> equations;
    for (int i = 0; i < count; ++i) {
        equations.push_back({"x_{" + std::to_string(i) + "}", i % 5 == 4 ? kBlock : kInline});
    }
    return equations;
}

// One cache setup for the ordering test, with the indices expected to come back as the made-up
// results.
struct InOrderCase {
    std::string name;
    /// Equations (by index) in the cache before the render, with a made-up result each.
    std::vector<int> cached;
    /// Equations whose made-up result the render answers.
    std::vector<int> reused;
};

// Typesetting runs ahead on two threads, but the cache must see what one equation after the
// other would give: an early miss's store can evict an entry that a later equation needed.
TEST(RenderPreviewMath, CacheSeesTheLookupsAndStoresInTheEquationsOrder) {
    // 40 equations means at least 8 stores beyond the cache's 32 slots, enough to force evictions
    // during the render.
    const std::vector<Equation> equations = numbered_equations(40);
    // Indices 8..39, so the made-up entries fill the cache exactly.
    std::vector<int> last_32(32);
    for (int i = 0; i < 32; ++i) {
        last_32[static_cast<std::size_t>(i)] = 8 + i;
    }
    // First case: misses 0..7 make 8 stores and evict 8..15, so 8 misses too and evicts 16, and
    // each miss keeps evicting the entry still ahead. Second case: 0..3 are reached before any
    // store. Third case: 0 hits at once, and the 19 misses 1..19 fill only 21 of 32 slots, so 20
    // is still there when reached.
    const std::vector<InOrderCase> cases{
        {"the earlier misses evict every cached entry before it is reached", last_32, {}},
        {"entries reached before any store are reused", {0, 1, 2, 3}, {0, 1, 2, 3}},
        {"a cached entry is reused until stores push it out", {0, 20}, {0, 20}},
    };
    for (const InOrderCase &test : cases) {
        PreviewMathCache cache;
        for (const int index : test.cached) {
            cache.store(equations[static_cast<std::size_t>(index)],
                        RenderedEquation{"<svg>old " + std::to_string(index) + "</svg>", 1, 1});
        }
        const auto map = render_preview_math(equations, shared_engine(), cache);
        ASSERT_TRUE(map) << test.name;
        ASSERT_EQ(map->size(), equations.size()) << test.name;
        std::vector<Equation> stored_order;
        // Reused indices must show their made-up SVG; every other equation must match a fresh
        // typeset, and is recorded as a miss in the order it was met.
        for (int i = 0; i < 40; ++i) {
            const Equation &equation = equations[static_cast<std::size_t>(i)];
            const bool reused =
                std::find(test.reused.begin(), test.reused.end(), i) != test.reused.end();
            if (reused) {
                EXPECT_EQ(map->at(equation.tex).svg, "<svg>old " + std::to_string(i) + "</svg>")
                    << test.name;
            } else {
                EXPECT_EQ(map->at(equation.tex), preview_equation(shared_engine(), equation))
                    << test.name << ": " << equation.tex;
                stored_order.push_back(equation);
            }
        }
        // Before the render the made-up entries were stored; then every miss, in order.
        std::vector<Equation> expected;
        for (const int index : test.cached) {
            expected.push_back(equations[static_cast<std::size_t>(index)]);
        }
        expected.insert(expected.end(), stored_order.begin(), stored_order.end());
        // Only the last 32 keys survive. In the second case, 4 made-up entries plus 36 misses make
        // 40, and dropping the first 8 leaves x_{8}..x_{39}.
        expected.erase(expected.begin(), expected.end() - 32);
        EXPECT_EQ(cache.keys(), expected) << test.name;
    }
}

// Seeds the math map with a "kept" entry, so a test can tell whether fill_preview_math replaced
// the map or left it untouched.
render::PreviewRequest request_for(std::string text) {
    render::PreviewRequest request;
    request.text = std::move(text);
    request.preview = true;
    request.math["kept"] = RenderedEquation{"<svg>kept</svg>", 1, 1};
    return request;
}

// In each case the map must still hold only the seeded entry.
TEST(FillPreviewMath, LeavesTheMapAloneUnlessThereIsMathToRender) {
    PreviewMathCache cache;
    // A private engine rather than the shared one, so loaded() at the end shows that none of these
    // cases loaded it.
    const MathEngine engine{bundle_script()};
    const MathEngine broken{"not a script"};
    struct Case {
        std::string_view name;
        render::PreviewRequest request;
        const MathEngine &engine;
    };
    render::PreviewRequest not_wanted = request_for("$x$");
    not_wanted.preview = false;
    // 1,048,577 padding characters, one more than 2^20, put the text over the size budget before
    // any math is looked at.
    Case cases[] = {
        {"no dollar", request_for("# Plain\n\ntext"), engine},
        {"preview off", std::move(not_wanted), engine},
        {"over the budget", request_for("$x$ " + repeat("a", 1'048'577)), engine},
        {"typesetter unavailable", request_for("$x$"), broken},
    };
    for (Case &c : cases) {
        fill_preview_math(c.request, c.engine, cache);
        EXPECT_EQ(c.request.math.size(), 1U) << c.name;
        EXPECT_TRUE(c.request.math.contains("kept")) << c.name;
    }
    // None of these needed the typesetter.
    EXPECT_FALSE(engine.loaded());
}

// Three formulas are in the text: x^2 inline, x^2 as a display and a malformed \frac. The
// malformed one is dropped, and the inline use of x^2 never reaches the cache.
TEST(FillPreviewMath, ReplacesTheMapWithTheTextsEquations) {
    PreviewMathCache cache;
    render::PreviewRequest request = request_for("Inline $x^2$ and\n\n$$x^2$$\n\n$\\frac{a$ too");
    fill_preview_math(request, shared_engine(), cache);
    ASSERT_EQ(request.math.size(), 1U);
    // Used both ways, the equation is typeset once, as its last occurrence (a display).
    EXPECT_EQ(request.math.at("x^2"), preview_equation(shared_engine(), {"x^2", kBlock}));
    EXPECT_EQ(cache.keys(), (std::vector<Equation>{{"x^2", kBlock}}));
}

// The text splits into three blocks. The inline SVG sits verbatim between its surrounding words,
// the display SVG gets its own math-display div, and both failures, malformed and refused, appear
// as review notes showing the TeX source.
TEST(FillPreviewMath, RenderedEquationsShowInThePreview) {
    PreviewMathCache cache;
    render::PreviewRequest request =
        request_for("Area $\\pi r^2$ here.\n\n$$\n\\frac{a}{b}\n$$\n\nBad $\\frac{a$ and "
                    "$\\href{http://x}{y}$.\n");
    fill_preview_math(request, shared_engine(), cache);
    const render::PreviewResponse response = render::render_preview(request);
    ASSERT_TRUE(response.blocks);
    ASSERT_EQ(response.blocks->size(), 3U);
    const std::string &inline_block = (*response.blocks)[0].html;
    EXPECT_NE(inline_block.find("Area " + request.math.at(R"(\pi r^2)").svg + " here."),
              std::string::npos)
        << inline_block;
    EXPECT_EQ((*response.blocks)[1].html,
              R"(<div class="math-display">)" + request.math.at(R"(\frac{a}{b})").svg + "</div>\n");
    const std::string &failed = (*response.blocks)[2].html;
    EXPECT_NE(failed.find(R"(<span class="math-error" role="note">Formula needs review: )"
                          R"(<code>\frac{a</code></span>)"),
              std::string::npos)
        << failed;
    EXPECT_NE(failed.find(R"(Formula needs review: <code>\href{http://x}{y}</code>)"),
              std::string::npos)
        << failed;
}

// Each of the 129 paragraphs holds one inline equation. Only the first 128 are typeset, and the
// 129th is shown as needing review even though it is valid. Of the 128 stores, the cache keeps the
// last 32, n_{96}..n_{127}.
TEST(FillPreviewMath, The129thEquationNeedsReview) {
    std::string text;
    for (int i = 0; i < 129; ++i) {
        text += "$n_{" + std::to_string(i) + "}$\n\n";
    }
    PreviewMathCache cache;
    render::PreviewRequest request = request_for(text);
    fill_preview_math(request, shared_engine(), cache);
    EXPECT_EQ(request.math.size(), 128U);
    EXPECT_FALSE(request.math.contains("n_{128}"));
    // Only the last 32 typeset results are kept for the next request.
    EXPECT_EQ(cache.keys().size(), 32U);
    EXPECT_EQ(cache.keys().front(), (Equation{"n_{96}", kInline}));
    const render::PreviewResponse response = render::render_preview(request);
    ASSERT_TRUE(response.blocks);
    ASSERT_EQ(response.blocks->size(), 129U);
    EXPECT_NE((*response.blocks)[127].html.find("<svg"), std::string::npos);
    EXPECT_NE((*response.blocks)[128].html.find("Formula needs review: <code>n_{128}</code>"),
              std::string::npos)
        << (*response.blocks)[128].html;
}

} // namespace
} // namespace quorvello::math
