// The exporters' equation functions built from one typesetter: Office Math for DOCX, SVG for
// HTML, through the convert command and on their own.
#include "cli/convert/convert_cli.h"
#include "engine/export/export_format.h"
#include "engine/export/export_math.h"
#include "engine/math/math_engine.h"
#include "platform/tests/temp_folder.h"

#include "engine/math/tests/bundle.h"

#include <gtest/gtest.h>

#include <sstream>

namespace quorvello::convert {
namespace {

// Every test draws through the single engine shared by the math test bundle, so all functions
// under test come from the same typesetter.
const math::MathEngine &engine() {
    return math::testing::shared_engine();
}

// One row of the table below: the TeX source, whether it is a display rather than an inline
// equation, and the expected outcome.
struct SvgCase {
    std::string tex;
    bool display;
    /// Whether the equation is drawn; otherwise the function answers its sentence.
    bool drawn;
};

TEST(ExportMath, SvgFunctionDrawsOrAnswersItsSentence) {
    const exports::SvgMathFunction svg = exports::svg_math_function(engine());
    // The rows are an inline and a display equation that draw, an unknown macro, and an \href,
    // which this table expects to be refused rather than drawn.
    const std::vector<SvgCase> cases{
        {"x^2", false, true},
        {"\\frac{a}{b}", true, true},
        {"\\nosuchmacro", false, false},
        {"\\href{https://example.com}{x}", false, false},
    };
    for (const SvgCase &test : cases) {
        const auto drawn = svg(test.tex, test.display);
        EXPECT_EQ(drawn.has_value(), test.drawn) << test.tex;
        if (drawn) {
            EXPECT_TRUE(drawn->starts_with("<svg")) << *drawn;
            // A drawn equation must carry no script element, because the third test shows the SVG
            // placed straight into the exported HTML.
            EXPECT_EQ(drawn->find("<script"), std::string::npos);
        } else {
            // Both refused rows expect the same sentence, so the caller cannot tell an unknown
            // macro from a refused command.
            EXPECT_EQ(drawn.error(), "Unsupported equation.");
        }
    }
}

TEST(ExportMath, OneBuilderGivesBothFunctions) {
    exports::ExportOptions options;
    // A single call fills both function slots of the options from one engine; the two asserts stop
    // the test before either empty function would be called.
    exports::add_export_math(options, engine());
    ASSERT_TRUE(options.office_math);
    ASSERT_TRUE(options.svg_math);
    EXPECT_TRUE(options.office_math("x", false).value_or("").starts_with("<m:oMath"));
    EXPECT_TRUE(options.svg_math("x", false).value_or("").starts_with("<svg"));
}

TEST(ExportMath, ConvertCommandDrawsEquationsInHtmlAndKeepsThemInText) {
    const platform::testing::TempFolder folder;
    const auto source = folder.write("notes.md", "# Notes\n\nArea $\\pi r^2$.\n\n"
                                                 "$$\n\\sqrt{a^2+b^2}\n$$\n");
    ConvertSettings settings;
    settings.math = exports::export_math_on(engine());
    std::ostringstream out;
    std::ostringstream err;
    // Two formats in one run: the HTML output draws the equations, while the text output must
    // leave them untouched.
    const std::vector<std::string> args{source.string(), "--to", "html,txt", "--out",
                                        folder.path().string()};
    ASSERT_EQ(run_convert(args, out, err, nullptr, settings), 0) << out.str() << err.str();
    const std::string html = platform::testing::read_bytes(folder.path() / "notes-converted.html");
    EXPECT_TRUE(html.starts_with("<!doctype html>"));
    EXPECT_NE(html.find("<h1 id=\"notes\" tabindex=\"-1\">Notes</h1>"), std::string::npos);
    EXPECT_NE(html.find("<p>Area <svg"), std::string::npos) << html;
    EXPECT_NE(html.find("<div class=\"math-display\"><svg"), std::string::npos) << html;
    // No dollar sign may remain in the HTML: the inline and display delimiters are both replaced
    // by drawn SVG.
    EXPECT_EQ(html.find("$"), std::string::npos) << html;
    // The text output keeps the TeX source with its delimiters as written, drops the heading
    // marker, and collapses each blank line between blocks.
    EXPECT_EQ(platform::testing::read_bytes(folder.path() / "notes-converted.txt"),
              "Notes\nArea $\\pi r^2$.\n$$\n\\sqrt{a^2+b^2}\n$$\n");
}

} // namespace
} // namespace quorvello::convert
