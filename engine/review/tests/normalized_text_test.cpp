/*
 * Tests normalized_text against a table of named pairs of input and expected output, one generated
 * test per pair, then tests code_point_count and is_ignored_in_comparison. The cases show blanks
 * and zero-width characters removed, and compatibility forms such as ligatures and full-width
 * letters folded. They also show a letter and its combining mark composed into one code point, and
 * invalid bytes read as the replacement character.
 */
#include "engine/review/normalized_text.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvello::review {
namespace {

// The name becomes the generated test's suffix, so it may hold only letters, digits or
// underscores.
struct NormalCase {
    const char *name;
    std::string input;
    std::string expected;
};

class NormalizedText : public ::testing::TestWithParam<NormalCase> {};

TEST_P(NormalizedText, FollowsTheSharedRule) {
    EXPECT_EQ(normalized_text(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NormalizedText,
    ::testing::Values(NormalCase{"Empty", "", ""}, NormalCase{"Blanks", " \t\n\r ", ""},
                      NormalCase{"SpacesRemoved", "Hello  world\n again", "Helloworldagain"},
                      NormalCase{"Ligature", "\xEF\xAC\x81le", "file"},          // U+FB01
                      NormalCase{"FullWidth", "\xEF\xBC\xA1\xEF\xBC\xA2", "AB"}, // U+FF21 U+FF22
                      NormalCase{"NoBreakSpace",
                                 "a\xC2\xA0"
                                 "b",
                                 "ab"}, // U+00A0 becomes space
                      NormalCase{"ZeroWidth",
                                 "a\xE2\x80\x8B"
                                 "b\xEF\xBB\xBF"
                                 "c",
                                 "abc"}, // U+200B, U+FEFF
                      NormalCase{"SoftHyphen",
                                 "hy\xC2\xAD"
                                 "phen",
                                 "hyphen"},
                      NormalCase{"IdeographicSpace", "\xE4\xB8\xAD\xE3\x80\x80\xE6\x96\x87",
                                 "\xE4\xB8\xAD\xE6\x96\x87"},
                      NormalCase{"Composed", "e\xCC\x81", "\xC3\xA9"}, // e + U+0301
                      NormalCase{"InvalidBytes",
                                 "a\xFF"
                                 "b",
                                 "a\xEF\xBF\xBD"
                                 "b"}),
    [](const ::testing::TestParamInfo<NormalCase> &param) {
        // Names each instantiated case after its table entry instead of its index, so a failure
        // names the rule that broke.
        return std::string(param.param.name);
    });

TEST(NormalizedText, CountsCodePoints) {
    EXPECT_EQ(code_point_count(""), 0u);
    EXPECT_EQ(code_point_count("abc"), 3u);
    // A three-byte and a four-byte UTF-8 sequence count as one code point each.
    EXPECT_EQ(code_point_count("\xE4\xB8\xAD\xF0\x9F\x98\x80"), 2u);
}

TEST(NormalizedText, IgnoredCharacters) {
    for (const char32_t code : {U' ', U'\t', U'\n', U'\u3000', U'\u200B', U'\u00AD', U'\uFEFF'}) {
        EXPECT_TRUE(is_ignored_in_comparison(code)) << static_cast<unsigned>(code);
    }
    // Unlike the soft hyphen, a plain hyphen and a dash are kept, so they still take part in the
    // comparison.
    for (const char32_t code : {U'a', U'-', U'\u4E2D', U'\u2014'}) {
        EXPECT_FALSE(is_ignored_in_comparison(code)) << static_cast<unsigned>(code);
    }
}

} // namespace
} // namespace quorvello::review
