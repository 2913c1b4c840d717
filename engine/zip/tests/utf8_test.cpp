/*
 * Checks the strict UTF-8 validator against a table of accepted and refused byte sequences,
 * covering truncation, overlong forms, surrogates, values above the maximum and invalid lead
 * bytes. It also checks that Latin-1 conversion maps each byte to one code point.
 */
#include "engine/zip/utf8.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace quorvello::zip {
namespace {

// One validator input and its expected verdict. `bytes` is a `std::string` so cases with an
// embedded NUL can be written with an explicit length.
struct Utf8Case {
    const char *name;
    std::string bytes;
    bool valid;
};

void PrintTo(const Utf8Case &c, std::ostream *os) {
    *os << c.name;
}

class Utf8Test : public ::testing::TestWithParam<Utf8Case> {};

// Copies the text into a byte vector, the form `is_valid_utf8` takes.
TEST_P(Utf8Test, ValidatesStrictly) {
    const std::string &text = GetParam().bytes;
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    EXPECT_EQ(is_valid_utf8(bytes), GetParam().valid);
}

// Each invalid case differs from a valid one in one way. For example, `TruncatedAfterAscii` puts
// 20 ASCII bytes before the cut sequence, so the check cannot rely on the input's first bytes.
INSTANTIATE_TEST_SUITE_P(
    ZipUtf8, Utf8Test,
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
        Utf8Case{"BadSecondContinuation", "\xE4\xB8\x41", false}),
    [](const ::testing::TestParamInfo<Utf8Case> &param) { return param.param.name; });

// Bytes below 0x80 pass through unchanged, and each higher byte becomes a two-byte sequence.
TEST(Latin1, EveryByteBecomesItsCodePoint) {
    const std::vector<std::uint8_t> bytes{'c', 'a', 'f', 0xE9, 0x80, 0xFF};
    EXPECT_EQ(latin1_to_utf8(bytes), "caf\xC3\xA9\xC2\x80\xC3\xBF");
}

} // namespace
} // namespace quorvello::zip
