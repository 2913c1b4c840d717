/*
 * Checks equation_refused against a table. Command words are refused only as whole, case-sensitive
 * control words, so \hreflang and \Def pass. Length is limited to 16384 UTF-16 code units.
 */
#include "engine/math/equation_guard.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvello::math {
namespace {

struct GuardCase {
    std::string tex;
    bool refused;
};

std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

TEST(EquationGuard, RefusesCommandWordsAndLongEquations) {
    // Length examples: 8192 four-byte characters take two code units each, giving 16384, which
    // passes; one more "x" makes 16385, which is refused. 16384 copies of "é" are 32768 bytes but
    // only 16384 code units, so they pass.
    const GuardCase cases[] = {
        {R"(\href{https://example.com}{x})", true},
        {R"(\url{https://example.com})", true},
        {R"(\html{x})", true},
        {R"(\includegraphics{a.png})", true},
        {R"(\require{bbox})", true},
        {R"(\def\x{y}\x)", true},
        {R"(\newcommand{\x}{y}\x)", true},
        {R"(\newcommand*{\x}{y})", true},
        {R"(a+\href)", true},
        {R"(\href1)", true},
        {R"(\\href{a}{b})", true},
        {R"(x \def)", true},
        {R"(\hreflang)", false},
        {R"(\define)", false},
        {R"(\newcommands)", false},
        {R"(\Def\URL\Href)", false},
        {R"(href url def)", false},
        {R"(\frac{a}{b} + \sqrt{x})", false},
        {R"(\DeclareMathOperator{\sech}{sech})", false},
        {"", false},
        {repeat("x", 16384), false},
        {repeat("x", 16385), true},
        // Length counts UTF-16 code units: a character outside the BMP counts twice.
        {repeat("\xF0\x9D\x91\xA5", 8192), false},
        {repeat("\xF0\x9D\x91\xA5", 8192) + "x", true},
        {repeat("\xC3\xA9", 16384), false},
    };
    for (const GuardCase &c : cases) {
        // Only the first 60 characters are printed, so a failing 16K-character case stays
        // readable.
        EXPECT_EQ(equation_refused(c.tex), c.refused) << c.tex.substr(0, 60);
    }
}

} // namespace
} // namespace quorvello::math
