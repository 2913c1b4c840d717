/*
 * Tests find_utf8_fault() on a table of byte strings, each with the offset of its first fault and
 * whether that fault is a sequence cut off by the end. It then tests the sentence built from a
 * fault, and to_utf8_lossy(), whose output must itself have no fault.
 */
#include "engine/text/utf8.h"

#include <gtest/gtest.h>

namespace quorvello::text {
namespace {

struct FaultCase {
    const char *label;
    std::string bytes;
    std::optional<std::size_t> offset;
    bool truncated;
};

// Names a failing row by its label.
void PrintTo(const FaultCase &row, std::ostream *out) {
    *out << row.label;
}

class Utf8Faults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(Utf8Faults, FirstInvalidSequenceIsFound) {
    const FaultCase &c = GetParam();
    auto fault = find_utf8_fault(c.bytes);
    // A row with no offset expects valid UTF-8.
    if (!c.offset) {
        EXPECT_FALSE(fault.has_value());
        return;
    }
    // ASSERT stops the test here, so fault is never dereferenced when empty.
    ASSERT_TRUE(fault.has_value());
    EXPECT_EQ(fault->offset, *c.offset);
    EXPECT_EQ(fault->truncated, c.truncated);
}

// truncated holds only when the input ends inside a sequence. "abc" followed by the first two
// bytes of a three-byte sequence is truncated at offset 3, while a bad third byte at offset 0 is
// not.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf8Faults,
    ::testing::Values(FaultCase{"empty", "", std::nullopt, false},
                      FaultCase{"ascii", "# Title\r\n", std::nullopt, false},
                      FaultCase{"bom_and_cjk", "\xEF\xBB\xBF\xE4\xBD\xA0\xE5\xA5\xBD", std::nullopt,
                                false},
                      FaultCase{"four_byte_max", "a\xF4\x8F\xBF\xBF", std::nullopt, false},
                      FaultCase{"lone_continuation", "ab\x80", 2, false},
                      FaultCase{"latin1_e_acute", "caf\xE9 au lait", 3, false},
                      FaultCase{"overlong_two_byte", "x\xC0\xAF", 1, false},
                      FaultCase{"overlong_three_byte", "x\xE0\x80\xAF", 1, false},
                      FaultCase{"surrogate", "xy\xED\xA0\x80", 2, false},
                      FaultCase{"above_max", "\xF4\x90\x80\x80", 0, false},
                      FaultCase{"f5_lead", "ok\xF5\x80", 2, false},
                      FaultCase{"bad_third_byte", "\xE4\xBD\x41", 0, false},
                      FaultCase{"truncated_at_end", "abc\xE4\xBD", 3, true},
                      FaultCase{"valid_then_invalid", "\xC3\xA9\xFF", 2, false}),
    [](const auto &row) { return std::string(row.param.label); });

TEST(Utf8Fault, SentenceNamesTheOffsetAndEndsWithAFullStop) {
    EXPECT_EQ(utf8_fault_sentence({17, false}),
              "The file is not valid UTF-8: invalid byte sequence at byte offset 17.");
    EXPECT_EQ(utf8_fault_sentence({4, true}),
              "The file is not valid UTF-8: incomplete byte sequence at byte offset 4.");
}

// Each maximal invalid part becomes one three-byte replacement sequence: a truncated sequence
// counts as one part, and an encoded surrogate as three.
TEST(Utf8Fault, LossyConversionReplacesEachMaximalInvalidPart) {
    struct Row {
        std::string in;
        std::string out;
    };
    const std::vector<Row> rows = {
        {"plain", "plain"},
        {"a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"\xE4\xBD", "\xEF\xBF\xBD"},                             // one truncated sequence
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // surrogate: three parts
        {"\xC3\xA9", "\xC3\xA9"},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(to_utf8_lossy(row.in), row.out);
        // The lossy output of every row must pass the fault check.
        EXPECT_FALSE(find_utf8_fault(to_utf8_lossy(row.in)).has_value());
    }
}

} // namespace
} // namespace quorvello::text
