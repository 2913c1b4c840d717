/*
 * Checks the PDF text helpers: the table of code-point ranges that the fonts cover, the
 * single-character coverage query built on it, and clean_pdf_text. clean_pdf_text rewrites a
 * string for a PdfTextKind and collects the characters the fonts lack into an
 * UnsupportedCharacters. That collector later yields at most one warning. Cases are tables run in
 * a loop, and each failure message names its case.
 */
#include "engine/export/pdf_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvello::exports {
namespace {

// The cleaner inserts this as a break point, and the expected strings below are built from it.
const std::string kZwsp = "\xE2\x80\x8B";

TEST(PdfCoveredTable, HasTheFontsRangesPlusTheZeroWidthSpace) {
    const auto ranges = pdf_covered_ranges();
    // The range count, the first five ranges and the single-point last range pin the table
    // exactly, so any change to the covered set shows up here.
    ASSERT_EQ(ranges.size(), 449u);
    const std::vector<std::pair<char32_t, char32_t>> first = {
        {32, 126}, {160, 259}, {272, 275}, {282, 283}, {296, 299}};
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(ranges[i].first, first[i].first) << i;
        EXPECT_EQ(ranges[i].last, first[i].second) << i;
    }
    EXPECT_EQ(ranges.back().first, 200812u);
    EXPECT_EQ(ranges.back().last, 200812u);
    for (std::size_t i = 1; i < ranges.size(); ++i) {
        // Each range must start at least two past the previous end. A start just one past, such as
        // {32,126} followed by {127,…}, would be two touching ranges left unmerged.
        EXPECT_GT(ranges[i].first, ranges[i - 1].last + 1) << "ranges sorted and merged at " << i;
    }
}

struct CoverCase {
    char32_t code;
    bool covered;
};

TEST(PdfCoveredTable, AnswersSampleCharacters) {
    // These are boundary samples: 126 and 127 sit at the edge of the first range, 200812 and
    // 200813 at the end of the last, and 31 below the first.
    const std::vector<CoverCase> cases = {
        {U'A', true},    {U'~', true},   {127, false},    {0x200B, true}, {0x2500, true},
        {U'Ω', true},    {U'Ж', true},   {0x4E00, true},  {40943, true},  {0x1F600, false},
        {0xFFFD, false}, {200812, true}, {200813, false}, {31, false},
    };
    for (const CoverCase &item : cases) {
        EXPECT_EQ(pdf_font_covers(item.code), item.covered)
            << std::hex << static_cast<std::uint32_t>(item.code);
    }
}

struct CleanCase {
    const char *name;
    std::string text;
    PdfTextKind kind;
    std::string expected;
};

TEST(PdfTextCleaning, FollowsTheCharacterRules) {
    const std::string thirty(30, 'a');
    std::string thirty_broken = "a";
    for (int i = 1; i < 30; ++i) {
        thirty_broken += kZwsp + "a";
    }
    // A tab becomes four spaces, line breaks stay and control characters are dropped. Uncovered or
    // invalid input shows as a [U+XXXX] code. A 30-character prose run gets kZwsp between every
    // pair, while a 29-character run stays whole. In code, any run of two or more characters is
    // broken.
    const std::vector<CleanCase> cases = {
        {"tab", "a\tb", PdfTextKind::Prose, "a    b"},
        {"newlines kept", "a\nb\r\nc", PdfTextKind::Prose, "a\nb\r\nc"},
        {"control dropped",
         "a\x01\x1f"
         "b",
         PdfTextKind::Prose, "ab"},
        {"delete and C1 dropped",
         "a\x7f\xC2\x85"
         "b",
         PdfTextKind::Prose, "ab"},
        {"emoji", "x\xF0\x9F\x98\x80", PdfTextKind::Prose, "x[U+1F600]"},
        {"Chinese kept", "\xE4\xBD\xA0\xE5\xA5\xBD", PdfTextKind::Prose,
         "\xE4\xBD\xA0\xE5\xA5\xBD"},
        {"29 characters stay whole", std::string(29, 'a'), PdfTextKind::Prose,
         std::string(29, 'a')},
        {"30 characters break anywhere", thirty + " b", PdfTextKind::Prose, thirty_broken + " b"},
        {"code breaks two characters", "ab c", PdfTextKind::Code, "a" + kZwsp + "b c"},
        {"code keeps one character", "a b", PdfTextKind::Code, "a b"},
        {"invalid UTF-8 shows its replacement", "a\xFF", PdfTextKind::Prose, "a[U+FFFD]"},
    };
    for (const CleanCase &item : cases) {
        // A fresh collector for each case keeps codes from one case out of the next.
        UnsupportedCharacters unsupported;
        EXPECT_EQ(clean_pdf_text(item.text, item.kind, unsupported), item.expected) << item.name;
    }
}

TEST(PdfTextCleaning, WarningNamesTheFirstSixCodes) {
    UnsupportedCharacters one;
    (void)clean_pdf_text("\xF0\x9F\x98\x80 \xF0\x9F\x98\x80", PdfTextKind::Prose, one);
    EXPECT_EQ(one.warning(), "Unsupported characters use visible Unicode codes (U+1F600).");

    UnsupportedCharacters seven;
    std::string text;
    // Seven consecutive code points, each made by changing only the last byte. The warning names
    // the first six and then ends with a closing mark in place of the seventh.
    for (char32_t code = 0x1F600; code < 0x1F607; ++code) {
        text += "\xF0\x9F\x98";
        text += static_cast<char>(0x80 + (code - 0x1F600));
    }
    (void)clean_pdf_text(text, PdfTextKind::Prose, seven);
    EXPECT_EQ(seven.warning(), "Unsupported characters use visible Unicode codes (U+1F600, "
                               "U+1F601, U+1F602, U+1F603, U+1F604, U+1F605, \xE2\x80\xA6).");

    UnsupportedCharacters none;
    // With nothing collected, the warning is absent rather than an empty sentence.
    EXPECT_FALSE(none.warning().has_value());
}

} // namespace
} // namespace quorvello::exports
