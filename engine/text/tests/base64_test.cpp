/*
 * Tests the Base64 functions three ways. First, a table of inputs, each with its expected result
 * under the forgiving and the padded ending, also checked against is_base64(). Second, an encoder
 * comparison with OpenSSL over every length up to 512 bytes, with round trips in both forms.
 * Third, known answers from RFC 4648 plus the URL-safe alphabet.
 */
#include "engine/text/base64.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace quorvello::text {
namespace {

struct DecodeCase {
    const char *input;
    std::optional<std::string> forgiving;
    std::optional<std::string> padded;
};

// Lets the test framework name a failing row by its input.
void PrintTo(const DecodeCase &row, std::ostream *out) {
    *out << '"' << row.input << '"';
}

class DecodesBase64 : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodesBase64, ByTheEndingRule) {
    // Every row is run under both endings, and is_base64() must agree with whether decoding gave a
    // value.
    EXPECT_EQ(decode_base64(GetParam().input, Base64Ending::Forgiving), GetParam().forgiving);
    EXPECT_EQ(decode_base64(GetParam().input, Base64Ending::Padded), GetParam().padded);
    EXPECT_EQ(is_base64(GetParam().input, Base64Ending::Forgiving),
              GetParam().forgiving.has_value());
    EXPECT_EQ(is_base64(GetParam().input, Base64Ending::Padded), GetParam().padded.has_value());
}

// A named nullopt, so that refused cells in the table read as such.
const std::nullopt_t kRefused = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    Table, DecodesBase64,
    ::testing::Values(
        DecodeCase{"", "", ""}, DecodeCase{"QQ==", "A", "A"}, DecodeCase{"QUI=", "AB", "AB"},
        DecodeCase{"QUJD", "ABC", "ABC"}, DecodeCase{"QUJDRA==", "ABCD", "ABCD"},
        DecodeCase{"+/+/", "\xfb\xff\xbf", "\xfb\xff\xbf"},
        DecodeCase{"QQ", "A", kRefused},     // padding left out
        DecodeCase{"QUI", "AB", kRefused},   // padding left out
        DecodeCase{"QR==", "A", "A"},        // unused low bits are ignored
        DecodeCase{"Q", kRefused, kRefused}, // one letter cannot hold a byte
        DecodeCase{"QUJDR", kRefused, kRefused}, DecodeCase{"Q===", kRefused, kRefused},
        DecodeCase{"====", kRefused, kRefused}, DecodeCase{"QQ=", kRefused, kRefused},
        DecodeCase{"Q=Q=", kRefused, kRefused},     // padding in the middle
        DecodeCase{"QQ==QQ==", kRefused, kRefused}, // data after padding
        DecodeCase{"QU I=", kRefused, kRefused},    // white space is refused
        DecodeCase{" QUI=", kRefused, kRefused}, DecodeCase{"QUI=\n", kRefused, kRefused},
        DecodeCase{"QUJD\r\nRA==", kRefused, kRefused},
        DecodeCase{"QU-_", kRefused, kRefused}, // URL-safe letters are refused
        DecodeCase{"QU\x80=", kRefused, kRefused}));

std::string all_byte_values() {
    std::string bytes;
    for (int i = 0; i < 256; ++i) {
        bytes += static_cast<char>(i);
    }
    return bytes;
}

// OpenSSL's block encoder as the reference for the standard padded form.
std::string openssl_base64(std::string_view bytes) {
    // Four letters per started group of three bytes, plus one for the terminating NUL that
    // EVP_EncodeBlock writes. For example, 5 bytes give 2 groups and 9 bytes of room.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out.data()),
                                        reinterpret_cast<const unsigned char *>(bytes.data()),
                                        static_cast<int>(bytes.size()));
    // The returned count excludes that NUL, so resizing drops it.
    out.resize(static_cast<std::size_t>(written));
    return out;
}

TEST(Base64, EncodesAsOpenSslDoesAndRoundTripsEveryLength) {
    // Every byte value twice, 512 bytes in all. Lengths 0 to 512 cover every remainder mod 3, so
    // each padding case appears.
    const std::string bytes = all_byte_values() + all_byte_values();
    for (std::size_t length = 0; length <= bytes.size(); ++length) {
        const std::string_view input = std::string_view(bytes).substr(0, length);
        const std::string encoded = encode_base64(input);
        EXPECT_EQ(encoded, openssl_base64(input)) << length;
        EXPECT_EQ(decode_base64(encoded, Base64Ending::Padded), std::string(input)) << length;
        const std::string unpadded =
            encode_base64(input, Base64Alphabet::Standard, Base64Padding::Unpadded);
        // The unpadded form is the padded one cut at its first '='. With no '=', find() gives npos
        // and substr keeps the whole string.
        EXPECT_EQ(unpadded, encoded.substr(0, encoded.find('='))) << length;
        EXPECT_EQ(decode_base64(unpadded, Base64Ending::Forgiving), std::string(input)) << length;
    }
}

TEST(Base64, KnownAnswers) {
    // RFC 4648 section 10, and the URL-safe letters for the last two six-bit values.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto &[plain, encoded] : rows) {
        EXPECT_EQ(encode_base64(plain), encoded);
    }
    // These bytes produce only the last two six-bit values, which is where the two alphabets
    // differ.
    EXPECT_EQ(encode_base64("\xfb\xff\xbf"), "+/+/");
    EXPECT_EQ(encode_base64("\xfb\xff\xbf", Base64Alphabet::UrlSafe), "-_-_");
    // Two bytes fill three letters, and the unpadded form leaves out the one '=' that the padded
    // form would add.
    EXPECT_EQ(encode_base64("\xfb\xff", Base64Alphabet::UrlSafe, Base64Padding::Unpadded), "-_8");
    EXPECT_EQ(encode_base64("editor:app pass"), "ZWRpdG9yOmFwcCBwYXNz");
}

} // namespace
} // namespace quorvello::text
