/*
 * Checks hex_digit_value() at compile time and against every char value, then checks to_hex() and
 * from_hex() on round trips and refusals.
 */
#include "engine/text/hex.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quorvello::text {
namespace {

// hex_digit_value() is constexpr, so these are checked when compiling.
static_assert(hex_digit_value('0') == 0 && hex_digit_value('9') == 9);
static_assert(hex_digit_value('a') == 10 && hex_digit_value('F') == 15);
static_assert(hex_digit_value('g') == -1 && hex_digit_value('/') == -1);

TEST(Hex, ReadsDigitsOfEitherCaseOnly) {
    for (int c = 0; c < 256; ++c) {
        const char ch = static_cast<char>(c);
        const std::string lower = "0123456789abcdef";
        const std::string upper = "0123456789ABCDEF";
        const auto in_lower = lower.find(ch);
        const auto in_upper = upper.find(ch);
        // The expected value is the char's position in either digit string, or -1 when it is in
        // neither.
        const int expected = in_lower != std::string::npos   ? static_cast<int>(in_lower)
                             : in_upper != std::string::npos ? static_cast<int>(in_upper)
                                                             : -1;
        EXPECT_EQ(hex_digit_value(ch), expected) << c;
        EXPECT_EQ(is_hex_digit(ch), expected >= 0) << c;
    }
}

TEST(Hex, WritesLowerCaseAndReadsBack) {
    struct Row {
        std::string bytes;
        std::string hex;
    };
    const std::vector<Row> rows = {
        {"", ""}, {std::string(1, '\0'), "00"}, {"\x01\xAB\xFF", "01abff"}, {"Jefe", "4a656665"}};
    for (const Row &row : rows) {
        EXPECT_EQ(to_hex(row.bytes), row.hex);
        EXPECT_EQ(from_hex(row.hex), row.bytes);
    }
    // Upper-case input reads back to the same bytes that to_hex() writes in lower case.
    EXPECT_EQ(from_hex("4A656665"), "Jefe");
}

TEST(Hex, RefusesOddLengthsAndOtherCharacters) {
    // "abc" is refused for its odd length before any digit is checked; " 0" and "0x" are even in
    // length but hold a non-digit.
    for (const char *text : {"0", "abc", "0g", "zz", " 0", "0x"}) {
        EXPECT_EQ(from_hex(text), std::nullopt) << text;
    }
}

} // namespace
} // namespace quorvello::text
