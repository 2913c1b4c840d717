/*
 * Checks the strict UTF-8 routines against tables of byte strings. A parameterized suite runs each
 * Utf8Case through both is_valid_utf8 overloads, find_utf8_fault and to_utf8_lossy, so all four
 * must agree on validity. Its cases sit at the edges of each sequence length and of the ranges
 * read_step rejects: overlong forms, surrogates, values above U+10FFFF and truncation. Separate
 * tests cover decoding forward and backward, encoding with append_utf8 and the Latin-1 conversion.
 */
#include "engine/text/utf8.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace quorvello::text {
namespace {

// One row of the parameterized suite; name also becomes the test's suffix through the name
// generator below, so each name must be unique and made of letters, digits or underscores.
struct Utf8Case {
    const char *name;
    std::string bytes;
    bool valid;
};

// gtest finds this overload by argument-dependent lookup when it prints a parameter, so a failure
// shows the case name rather than its raw bytes.
void PrintTo(const Utf8Case &c, std::ostream *os) {
    *os << c.name;
}

class Utf8Test : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Test, ValidatesStrictly) {
    const std::string &text = GetParam().bytes;
    // The span overload is reached through a byte vector built from the same text, so both
    // overloads see identical input.
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    EXPECT_EQ(is_valid_utf8(bytes), GetParam().valid);
    EXPECT_EQ(is_valid_utf8(std::string_view(text)), GetParam().valid);
    // The fault finder and the lossy conversion agree with the validator.
    EXPECT_EQ(find_utf8_fault(text).has_value(), !GetParam().valid);
    // to_utf8_lossy copies valid sequences unchanged and puts the three bytes of U+FFFD in place
    // of each invalid part, so its output equals the input exactly when the input is valid; a lone
    // trailing continuation byte, for one, grows from one byte to three.
    EXPECT_EQ(to_utf8_lossy(text) == text, GetParam().valid);
}

// Some cases place the non-ASCII bytes past the eight-byte words skip_ascii reads: with 100 ASCII
// bytes the word loop stops at 96 and the byte loop finds the lead at 100. TruncatedInsideAsciiRun
// and LeadThenLead check that a lead followed by a non-continuation byte fails at that lead.
INSTANTIATE_TEST_SUITE_P(
    TextUtf8, Utf8Test,
    ::testing::Values(
        Utf8Case{"Empty", "", true}, Utf8Case{"Ascii", "plain <xml/> text 0123456789", true},
        Utf8Case{"Nul", std::string("a\0b", 3), true}, Utf8Case{"TwoByte", "caf\xC3\xA9", true},
        Utf8Case{"ThreeByte", "\xE4\xB8\xAD\xE6\x96\x87", true},
        Utf8Case{"FourByte", "\xF0\x9F\x98\x80", true},
        Utf8Case{"LastCodePoint", "\xF4\x8F\xBF\xBF", true},
        Utf8Case{"LongAsciiThenAccent", std::string(100, 'a') + "\xC3\xA9", true},
        Utf8Case{"StrayContinuation", "a\x80", false}, Utf8Case{"TruncatedTwoByte", "\xC3", false},
        Utf8Case{"TruncatedAfterAscii", std::string(20, 'a') + "\xE4\xB8", false},
        Utf8Case{"OverlongTwoByte", "\xC0\xAF", false}, Utf8Case{"OverlongC1", "\xC1\xBF", false},
        Utf8Case{"OverlongThreeByte", "\xE0\x80\xAF", false},
        Utf8Case{"OverlongFourByte", "\xF0\x80\x80\xAF", false},
        Utf8Case{"Surrogate", "\xED\xA0\x80", false},
        Utf8Case{"AboveMaximum", "\xF4\x90\x80\x80", false},
        Utf8Case{"F5Lead", "\xF5\x80\x80\x80", false}, Utf8Case{"FFByte", "\xFF", false},
        Utf8Case{"BadSecondContinuation", "\xE4\xB8\x41", false},
        Utf8Case{"LastTwoByte", "\xDF\xBF", true}, Utf8Case{"FirstThreeByte", "\xE0\xA0\x80", true},
        Utf8Case{"LastBeforeSurrogates", "\xED\x9F\xBF", true},
        Utf8Case{"FirstAfterSurrogates", "\xEE\x80\x80", true},
        Utf8Case{"NonCharacterFFFF", "\xEF\xBF\xBF", true},
        Utf8Case{"FirstFourByte", "\xF0\x90\x80\x80", true},
        Utf8Case{"LastSurrogate", "\xED\xBF\xBF", false},
        Utf8Case{"OverlongNul", "\xC0\x80", false},
        Utf8Case{"OverlongLastThreeByte", "\xE0\x9F\xBF", false},
        Utf8Case{"OverlongLastFourByte", "\xF0\x8F\xBF\xBF", false},
        Utf8Case{"FiveByteForm", "\xF8\x88\x80\x80\x80", false},
        Utf8Case{"TruncatedFourByte", "\xF0\x9F\x98", false},
        Utf8Case{"TruncatedInsideAsciiRun",
                 "abcdefgh\xE4"
                 "abcdefgh",
                 false},
        Utf8Case{"LeadThenLead", "\xC3\xC3\xA9", false}),
    [](const ::testing::TestParamInfo<Utf8Case> &param) { return param.param.name; });

// Bytes below 0x80 are copied; any other byte b becomes 0xC0|(b>>6) then 0x80|(b&0x3F), so 0x80
// gives C2 80 and 0xFF gives C3 BF, as expected here.
TEST(Latin1, EveryByteBecomesItsCodePoint) {
    const std::vector<std::uint8_t> bytes{'c', 'a', 'f', 0xE9, 0x80, 0xFF};
    EXPECT_EQ(latin1_to_utf8(bytes), "caf\xC3\xA9\xC2\x80\xC3\xBF");
}

// pos is where decoding starts; length is the byte count decode_utf8 reports, which is 1 for every
// replacement.
struct DecodeCase {
    const char *name;
    std::string bytes;
    std::size_t pos;
    char32_t code;
    std::size_t length;
};

// decode_utf8 reports any invalid start as U+FFFD of length 1, even where read_step covered more.
// For the truncated row, read_step returns length 2 with truncated set, but the decoded length is
// still 1.
TEST(Utf8Decode, DecodesOneSequenceOrReplacesOneByte) {
    const std::vector<DecodeCase> rows = {
        {"ascii", "a", 0, U'a', 1},
        {"two_byte", "x\xC3\xA9", 1, U'\u00E9', 2},
        {"three_byte", "\xE4\xB8\xAD", 0, U'\u4E2D', 3},
        {"astral", "\xF0\x9F\x98\x80", 0, U'\U0001F600', 4},
        {"last_code_point", "\xF4\x8F\xBF\xBF", 0, U'\U0010FFFF', 4},
        {"continuation_alone", "\x80", 0, U'\uFFFD', 1},
        {"overlong", "\xC0\xAF", 0, U'\uFFFD', 1},
        {"surrogate", "\xED\xA0\x80", 0, U'\uFFFD', 1},
        {"above_maximum", "\xF4\x90\x80\x80", 0, U'\uFFFD', 1},
        {"truncated", "\xE4\xB8", 0, U'\uFFFD', 1},
    };
    for (const DecodeCase &row : rows) {
        const DecodedChar decoded = decode_utf8(row.bytes, row.pos);
        EXPECT_EQ(decoded.code, row.code) << row.name;
        EXPECT_EQ(decoded.length, row.length) << row.name;
        // utf8_sequence_length returns 0 rather than a replacement, so every U+FFFD row expects 0
        // here.
        EXPECT_EQ(utf8_sequence_length(std::string_view(row.bytes).substr(row.pos)),
                  row.code == U'\uFFFD' ? 0 : row.length)
            << row.name;
    }
}

// decode_utf8_before steps back from pos - 1 over at most three continuation bytes, decodes from
// there and keeps the result only if it ends exactly at pos. Here the one-byte sequence is at 0,
// the two-byte one at 1 to 2 and the four-byte one at 3 to 6.
TEST(Utf8Decode, DecodesTheSequenceBeforeAPosition) {
    const std::string text = "a\xC3\xA9\xF0\x9F\x98\x80";
    EXPECT_EQ(decode_utf8_before(text, 1).code, U'a');
    EXPECT_EQ(decode_utf8_before(text, 3).code, U'\u00E9');
    EXPECT_EQ(decode_utf8_before(text, 7).code, U'\U0001F600');
    // From pos 7 the scan passes the continuation bytes at 6, 5 and 4 and stops at the lead at 3,
    // the furthest that pos - start < 4 allows.
    EXPECT_EQ(decode_utf8_before(text, 7).length, 4U);
    // Ending inside a sequence is no sequence at all.
    EXPECT_EQ(decode_utf8_before(text, 2).code, U'\uFFFD');
    // From pos 6 the scan stops at the lead at 3, but that sequence ends at 7, not 6, so the
    // result is a replacement.
    EXPECT_EQ(decode_utf8_before(text, 6).code, U'\uFFFD');
}

// append_utf8 picks the length by the limits 0x80, 0x800 and 0x10000; 0xD800 and 0x110000 are
// first turned into 0xFFFD and so encode as its three bytes.
TEST(Utf8Encode, AppendsEveryLengthAndReplacesWhatIsNoScalarValue) {
    const std::vector<std::pair<char32_t, std::string>> rows = {
        {U'A', "A"},
        {U'\u00E9', "\xC3\xA9"},
        {U'\u4E2D', "\xE4\xB8\xAD"},
        {U'\U0001F600', "\xF0\x9F\x98\x80"},
        {char32_t{0xD800}, "\xEF\xBF\xBD"},
        {char32_t{0x110000}, "\xEF\xBF\xBD"},
    };
    for (const auto &[code, bytes] : rows) {
        std::string out;
        append_utf8(out, code);
        EXPECT_EQ(out, bytes) << static_cast<std::uint32_t>(code);
        // The round trip is checked only for scalar values, since the replaced rows decode to
        // U+FFFD rather than to their input.
        if (code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
            EXPECT_EQ(decode_utf8(out, 0).code, code);
        }
    }
}

} // namespace
} // namespace quorvello::text
