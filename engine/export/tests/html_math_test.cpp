// Equations in the HTML export drawn by the real typesetter, as the preview draws them; an
// equation it refuses stays as its TeX.
#include "engine/export/export_format.h"
#include "engine/math/math_engine.h"
#include "engine/math/preview_math.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace quorvello::exports {
namespace {

// The engine is built once, on first call, from the whole bundle file read as binary; being a
// function-local static, every case and every equation of every page shares this one instance.
const math::MathEngine &engine() {
    static const math::MathEngine shared([] {
        std::ifstream file(QUORVELLO_MATHJAX_BUNDLE, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }());
    return shared;
}

// The preview's typesetting of one equation, as the desktop host and the command line hand it
// to exports.
ExportOptions with_preview_math() {
    ExportOptions options;
    // Block or inline display follows the flag the export passes; any failure of the preview
    // typesetter is reported as the same single sentence, so the export only sees SVG text or a
    // refusal, and on a refusal it keeps the TeX.
    options.svg_math = [](std::string_view tex,
                          bool display) -> std::expected<std::string, std::string> {
        auto drawn = math::preview_equation(
            engine(),
            {std::string(tex), display ? math::Display::Block : math::Display::InlineMath});
        if (!drawn) {
            return std::unexpected(std::string("Unsupported equation."));
        }
        return drawn->svg;
    };
    return options;
}

// On a failed export this records a test failure and returns an empty string, so the count checks
// that follow fail with readable numbers instead of reading an empty result.
std::string page(std::string_view markdown) {
    auto result = export_source(markdown, "html", with_preview_math());
    EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().message);
    return result ? std::string(result->bytes.begin(), result->bytes.end()) : std::string();
}

// The search resumes one character after each hit, so overlapping matches count: "aaa" searched
// for "aa" gives 2.
std::size_t count(std::string_view text, std::string_view part) {
    std::size_t found = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos;
         at = text.find(part, at + 1)) {
        ++found;
    }
    return found;
}

// `svgs` counts every drawn equation; `displays` counts only those wrapped in the display block,
// so an inline-only text has `displays` of 0.
struct MathCase {
    std::string name;
    std::string markdown;
    std::size_t svgs;
    std::size_t displays;
    /// Text that must remain (TeX kept, escaped), or empty.
    std::string kept;
};

class HtmlMath : public ::testing::TestWithParam<MathCase> {};

// Besides the counts, every page must carry no script element and no link to an http address.
TEST_P(HtmlMath, DrawsOrKeepsTex) {
    const std::string html = page(GetParam().markdown);
    EXPECT_EQ(count(html, "<svg"), GetParam().svgs) << html;
    EXPECT_EQ(count(html, "<div class=\"math-display\"><svg"), GetParam().displays) << html;
    if (!GetParam().kept.empty()) {
        EXPECT_NE(html.find(GetParam().kept), std::string::npos) << html;
    }
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_EQ(html.find("href=\"http"), std::string::npos);
}

// The lambda names each case after its `name` field. "UndefinedCommandStaysTex" expects the kept
// TeX to be HTML-escaped, `<` becoming `&lt;`. "DollarAmountsStayText" expects prices written with
// dollar signs to produce no equation at all.
INSTANTIATE_TEST_SUITE_P(
    Typesetter, HtmlMath,
    ::testing::Values(
        MathCase{"Inline", "Energy $E = mc^2$ holds.", 1, 0, "<p>Energy <svg"},
        MathCase{"Display", "$$\n\\frac{a}{b} \\le \\sqrt{x}\n$$", 1, 1, ""},
        MathCase{"InlineAndDisplayInOneText", "Let $x$ be\n\n$$\nx^2\n$$\n\nand $x$ again.", 3, 1,
                 ""},
        MathCase{"UndefinedCommandStaysTex", "Bad $\\nosuchmacro{a<b}$ here.", 0, 0,
                 "$\\nosuchmacro{a&lt;b}$"},
        MathCase{"OneBadOneGood", "$\\frac{1}{2}$ and $\\nosuchmacro$", 1, 0, "$\\nosuchmacro$"},
        MathCase{"DollarAmountsStayText", "It costs $5 and $6.", 0, 0, "costs $5 and $6."}),
    [](const ::testing::TestParamInfo<MathCase> &param) { return param.param.name; });

} // namespace
} // namespace quorvello::exports
