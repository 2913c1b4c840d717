/*
 * Checks decode_base64 against a table of inputs, each paired with the bytes it must yield or with
 * nullopt where it must be refused. The rows show that padding may be left off but, when present,
 * must be complete and final, that one letter left over after whole groups is refused, and that
 * whitespace and the URL-safe letters are not accepted. A second test encodes every byte value by
 * hand and checks that the decoder returns them in order.
 */
#include "engine/render/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvello::render {
namespace {

struct DecodeCase {
    const char *input;
    std::optional<std::string> expected;
};

// Lets the test runner name a failing row by its input.
void PrintTo(const DecodeCase &row, std::ostream *out) {
    *out << row.input;
}

class DecodesBase64 : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodesBase64, AsBrowsersDo) {
    const auto decoded = decode_base64(GetParam().input);
    if (!GetParam().expected) {
        EXPECT_EQ(decoded, std::nullopt);
        return;
    }
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), *GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    RenderCases, DecodesBase64,
    ::testing::Values(DecodeCase{"", std::string{}}, DecodeCase{"QQ==", std::string{"A"}},
                      DecodeCase{"QUI=", std::string{"AB"}}, DecodeCase{"QUJD", std::string{"ABC"}},
                      DecodeCase{"QQ", std::string{"A"}},   // padding is optional
                      DecodeCase{"QUI", std::string{"AB"}}, // padding is optional
                      DecodeCase{"+/+/", std::string{"\xfb\xff\xbf"}},
                      DecodeCase{"QUJDRA==", std::string{"ABCD"}},
                      DecodeCase{"Q", std::nullopt}, // one letter cannot hold a byte
                      DecodeCase{"QUJDR", std::nullopt},
                      DecodeCase{"Q===", std::nullopt},     // too much padding
                      DecodeCase{"QQ=", std::nullopt},      // incomplete padding
                      DecodeCase{"Q=Q=", std::nullopt},     // padding in the middle
                      DecodeCase{"QQ==QQ==", std::nullopt}, // data after padding
                      DecodeCase{"QU I=", std::nullopt},    // whitespace is refused
                      DecodeCase{"QU-_", std::nullopt}));   // URL-safe letters are refused

TEST(RenderDecodeBase64, RoundTripsEveryByteValue) {
    // "AAECAwQF…" is the standard encoding of bytes 0..255; built here from the alphabet.
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string encoded;
    // i runs 0, 3, …, 255: 86 groups of three bytes, 258 in all, so no padding is needed; the last
    // group wraps to 255, 0, 1.
    for (int i = 0; i + 2 < 258; i += 3) {
        const int a = i, b = (i + 1) % 256, c = (i + 2) % 256;
        const int group = (a << 16) | (b << 8) | c;
        // Each 24-bit group is cut into four 6-bit letters, high bits first.
        for (int shift = 18; shift >= 0; shift -= 6) {
            encoded += alphabet[static_cast<std::size_t>((group >> shift) & 63)];
        }
    }
    const auto decoded = decode_base64(encoded);
    ASSERT_TRUE(decoded.has_value());
    ASSERT_EQ(decoded->size(), 258U);
    // Only the first 256 bytes are compared; the two wrapped bytes just complete the last group.
    for (std::size_t i = 0; i < 256; ++i) {
        EXPECT_EQ((*decoded)[i], i);
    }
}

} // namespace
} // namespace quorvello::render
