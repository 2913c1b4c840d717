// The `txt` export: one pass over the tokens, every rule of the flattening with its edge cases.
#include "engine/export/export_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvello::exports {
namespace {

// Runs the whole export path with format "txt" and empty options. A failed export is recorded as a
// non-fatal failure carrying the error message, and the function returns an empty string. The
// "Empty" case therefore cannot pass by accident: a failure there still trips the EXPECT_TRUE even
// though "" would match.
std::string plain(std::string_view markdown) {
    auto result = export_source(markdown, "txt", {});
    // The ternary keeps error() from being called on a successful result; the streamed message is
    // only evaluated when the expectation fails.
    EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().message);
    return result ? std::string(result->bytes.begin(), result->bytes.end()) : std::string();
}

// One flattening rule. `name` becomes the gtest parameter name, so it must be unique across the
// cases and made of letters, digits or underscores.
struct TextCase {
    std::string name;
    std::string markdown;
    std::string text;
};

class TextExport : public ::testing::TestWithParam<TextCase> {};

// The whole parameterised check: the flattened text must equal `text` byte for byte, including the
// final newline.
TEST_P(TextExport, Flattens) {
    EXPECT_EQ(plain(GetParam().markdown), GetParam().text);
}

// Worked readings of some cases. Ordered lists keep only the first number and count up from it:
// "3. 4. 9." gives 3, 4, 5, and a ")" marker becomes ".". An empty item writes its "• " and no
// newline, so the next item follows on the same line. A second paragraph in an item is not
// indented. Each table cell is followed by a tab and each row by a newline. "\xE2\x80\xA2" is the
// UTF-8 bullet of the "• " prefix.
const std::vector<TextCase> kTextCases = {
    {"Empty", "", ""},
    {"ParagraphsWithoutBlankLine", "a\n\nb", "a\nb\n"},
    {"HeadingThenParagraph", "# Title\n\nBody text.", "Title\nBody text.\n"},
    {"SetextHeading", "Title\n=====", "Title\n"},
    {"EmphasisAddsNothing", "*a* **b** ~~c~~ _d_", "a b c d\n"},
    {"CodeSpanAsWritten", "use `x*y` now", "use x*y now\n"},
    {"SoftBreak", "a\nb", "a\nb\n"},
    {"HardBreakSpaces", "a  \nb", "a\nb\n"},
    {"HardBreakBackslash", "a\\\nb", "a\nb\n"},
    {"LinkAddressAfterLabel", "[site](https://example.com/a)", "site (https://example.com/a)\n"},
    {"LinkWithEmphasisInLabel", "[*big* site](https://e.org)", "big site (https://e.org)\n"},
    {"LinkWithoutAddress", "[nothing]()", "nothing\n"},
    {"AutolinkRepeatsAddress", "<https://e.org>", "https://e.org (https://e.org)\n"},
    {"EmailAutolink", "<a@b.org>", "a@b.org (mailto:a@b.org)\n"},
    {"BareAddressIsText", "see https://e.org today", "see https://e.org today\n"},
    {"ReferenceLink", "[a][r]\n\n[r]: https://e.org/r", "a (https://e.org/r)\n"},
    {"ImageLabelAsWritten", "![a *b*](pic.png)", "a *b*\n"},
    {"ImageInsideLink", "[![logo](l.png)](https://e.org)", "logo (https://e.org)\n"},
    {"FencedCodeKeepsFinalNewline", "```js\nlet a = 1;\n\nlet b;\n```", "let a = 1;\n\nlet b;\n"},
    {"IndentedCode", "    x\n    y", "x\ny\n"},
    {"BulletList", "- a\n- b", "\xE2\x80\xA2 a\n\xE2\x80\xA2 b\n"},
    {"LooseBulletList", "- a\n\n- b", "\xE2\x80\xA2 a\n\xE2\x80\xA2 b\n"},
    {"OrderedListStartNumber", "3. a\n4. b\n9. c", "3. a\n4. b\n5. c\n"},
    {"OrderedListParenMarker", "1) a\n2) b", "1. a\n2. b\n"},
    {"OrderedListFromZero", "0. a\n1. b", "0. a\n1. b\n"},
    {"NestedOrderedAtDepthTwo", "1. a\n   1. b\n   2. c\n2. d", "1. a\n  1. b\n  2. c\n2. d\n"},
    {"BulletInsideOrdered", "1. a\n   - b\n2. c", "1. a\n  \xE2\x80\xA2 b\n2. c\n"},
    {"ThreeLevels", "- a\n  - b\n    - c",
     "\xE2\x80\xA2 a\n  \xE2\x80\xA2 b\n    \xE2\x80\xA2 c\n"},
    {"ItemWithTwoParagraphs", "- a\n\n  b", "\xE2\x80\xA2 a\nb\n"},
    {"EmptyItem", "-\n- b", "\xE2\x80\xA2 \xE2\x80\xA2 b\n"},
    {"TableRow", "| x | y |\n|---|---|", "x\ty\t\n"},
    {"TableWithBody", "| x | y |\n|---|---|\n| 1 | 2 |\n| 3 |  |", "x\ty\t\n1\t2\t\n3\t\t\n"},
    {"TableCellLink", "| [a](u) |\n|---|", "a (u)\t\n"},
    {"ThematicBreakAddsNothing", "a\n\n---\n\nb", "a\nb\n"},
    {"BlockQuoteMarkersAddNothing", "> quoted\n> > deeper", "quoted\ndeeper\n"},
    {"DollarsStayAsWritten", "costs $5 and $x^2$", "costs $5 and $x^2$\n"},
    {"DisplayDollarsStayAsWritten", "$$\nx + y\n$$", "$$\nx + y\n$$\n"},
    {"EscapesAndEntitiesDecoded", "\\*not\\* &amp; &copy;", "*not* & \xC2\xA9\n"},
    {"RawHtmlIsText", "<b>bold</b>", "<b>bold</b>\n"},
    {"Utf8WithoutByteOrderMark", "caf\xC3\xA9", "caf\xC3\xA9\n"},
};

// The generator turns each case's `name` into the instance name, so a failure reads
// Rules/TextExport.Flattens/<name>.
INSTANTIATE_TEST_SUITE_P(Rules, TextExport, ::testing::ValuesIn(kTextCases),
                         [](const ::testing::TestParamInfo<TextCase> &param) {
                             return param.param.name;
                         });

// The only warnings are the three preflight notes, in this order, and the txt writer adds none of
// its own. A plain-text export also reports no page count.
TEST(TextExport, AddsOnlyThePreflightNotes) {
    auto result = export_source("![a](pic.png) and $x$", "txt", {});
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->warnings,
              (std::vector<std::string>{
                  "Math notation is kept as source text in this format. Use HTML, PDF or DOCX "
                  "for rendered equations.",
                  "Images are represented by captions in this format.",
                  "Plain text keeps content and link URLs; formatting is removed."}));
    EXPECT_FALSE(result->page_count.has_value());
}

} // namespace
} // namespace quorvello::exports
