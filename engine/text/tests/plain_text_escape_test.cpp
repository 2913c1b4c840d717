/*
 * Runs escape_plain_text() over a table of plain texts with their expected Markdown. The table
 * covers each character escape and each line-start escape, plus near misses that must stay as
 * written.
 */
#include "engine/text/plain_text_escape.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace quorvello::text {
namespace {

struct EscapeCase {
    const char *name;
    std::string text;
    std::string markdown;
};

// Failures are reported by the case's name.
void PrintTo(const EscapeCase &c, std::ostream *os) {
    *os << c.name;
}

class PlainTextEscapeTest : public ::testing::TestWithParam<EscapeCase> {};

// The expected strings are C++ literals, so each backslash in them is written twice.
TEST_P(PlainTextEscapeTest, EscapesMarkdownSyntax) {
    EXPECT_EQ(escape_plain_text(GetParam().text), GetParam().markdown);
}

// Each name becomes the test's suffix through the last argument, so names must be unique and made
// of letters and digits. "Multiline" shows "***" escaped by the character pass alone. "SpacedRule"
// gets one backslash from the bullet check. "TwoDashesKept" stays because a '-' run needs three.
// "CrLfLines" keeps each carriage return at the end of its line.
INSTANTIATE_TEST_SUITE_P(
    TextEscape, PlainTextEscapeTest,
    ::testing::Values(
        EscapeCase{"OrderedMarker", "1. Intro", "1\\. Intro"},
        EscapeCase{"Heading", "# not a heading", "\\# not a heading"},
        EscapeCase{"Underscore", "a_b", "a\\_b"}, EscapeCase{"ThematicBreak", "---", "\\---"},
        EscapeCase{"Empty", "", ""}, EscapeCase{"PlainWords", "Hello, world!", "Hello, world!"},
        EscapeCase{"BackslashDoubled", "C:\\dir\\file", "C:\\\\dir\\\\file"},
        EscapeCase{"BackslashBeforeStar", "\\*", "\\\\\\*"},
        EscapeCase{"AllInlineCharacters", "`*_{}[]<>|", "\\`\\*\\_\\{\\}\\[\\]\\<\\>\\|"},
        EscapeCase{"ParenMarkerIndented", "  12) item", "  12\\) item"},
        EscapeCase{"OrderedMarkerWithTab", "3.\tx", "3\\.\tx"},
        EscapeCase{"NumberNotMarker", "3.14 is pi", "3.14 is pi"},
        EscapeCase{"NumberMidLine", "see 1. above", "see 1. above"},
        EscapeCase{"BareMarkerLastLine", "a\n1.", "a\n1\\."},
        EscapeCase{"BareMarkerBeforeNewline", "1.\nb", "1\\.\nb"},
        EscapeCase{"SixHashes", "###### six", "\\###### six"},
        EscapeCase{"SevenHashesKept", "####### seven", "####### seven"},
        EscapeCase{"HashtagKept", "#tag", "#tag"}, EscapeCase{"PlusBullet", "+ item", "\\+ item"},
        EscapeCase{"MinusBullet", "\t- item", "\t\\- item"},
        EscapeCase{"QuoteMarkerAlreadyEscaped", "> quote", "\\> quote"},
        EscapeCase{"SpacedRule", "- - -", "\\- - -"},
        EscapeCase{"LongRuleWithTrailingSpace", "  -----  ", "  \\-----  "},
        EscapeCase{"EqualsUnderline", "Title\n==", "Title\n\\=="},
        EscapeCase{"SingleEqualsKept", "=", "="},
        EscapeCase{"TwoDashesKept", "a--b\n--", "a--b\n--"},
        EscapeCase{"RuleWithTextKept", "--- x", "--- x"},
        EscapeCase{"CrLfLines", "# a\r\n1. b\r\n", "\\# a\r\n1\\. b\r\n"},
        EscapeCase{"Multiline", "x\n- a\n2. b\n***", "x\n\\- a\n2\\. b\n\\*\\*\\*"},
        EscapeCase{"Unicode", "café — 中文", "café — 中文"}),
    [](const ::testing::TestParamInfo<EscapeCase> &param) { return param.param.name; });

} // namespace
} // namespace quorvello::text
