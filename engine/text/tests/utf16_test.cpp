/*
 * Checks utf16_length() and code_point_count() on UTF-8 text, malformed bytes included. A
 * four-byte sequence counts two code units, a NUL counts one, a stray continuation byte counts
 * nothing, and a lone lead byte counts one.
 */
#include "engine/text/utf16.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvello::text {
namespace {

TEST(Utf16Length, CountsCodeUnitsAsAPageDoes) {
    struct Row {
        const char *name;
        std::string text;
        std::size_t units;
    };
    // In "mixed", a, the four-byte sequence, b and the three-byte sequence count 1 + 2 + 1 + 1 =
    // 5.
    const std::vector<Row> rows = {
        {"empty", "", 0},
        {"ascii", "abc", 3},
        {"two_and_three_byte", "\xC3\xA9\xE2\x82\xAC", 2},
        {"astral_is_a_surrogate_pair", "\xF0\x9F\x98\x80", 2},
        {"mixed",
         "a\xF0\x9F\x98\x80"
         "b\xE4\xB8\xAD",
         5},
        {"last_code_point", "\xF4\x8F\xBF\xBF", 2},
        {"nul_counts", std::string("a\0b", 3), 3},
        {"stray_continuation_counts_nothing", "a\x80", 1},
        {"lone_lead_counts_one", "\xE4", 1},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(utf16_length(row.text), row.units) << row.name;
    }
}

TEST(CodePointCount, CountsSequenceStarts) {
    struct Row {
        const char *name;
        std::string text;
        std::size_t points;
    };
    // Only bytes that start a sequence are counted, so "every_length" gives 4.
    const std::vector<Row> rows = {
        {"empty", "", 0},
        {"ascii", "abc", 3},
        {"every_length", "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", 4},
        {"stray_continuation_counts_nothing", "a\x80", 1},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(code_point_count(row.text), row.points) << row.name;
    }
}

} // namespace
} // namespace quorvello::text
