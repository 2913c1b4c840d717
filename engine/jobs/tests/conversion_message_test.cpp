/*
 * Checks that conversion_message turns a raw failure text into the one sentence a user is shown.
 * Each case is run through both overloads, the Error one and the string_view one, so the two must
 * agree. A second test checks that an Error whose kind is Cancelled reads the fixed cancellation
 * sentence whatever message it carries.
 */
#include "engine/jobs/conversion_message.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace quorvello::jobs {
namespace {

// name becomes the generated test name through the lambda at the end of INSTANTIATE_TEST_SUITE_P,
// so it may hold only letters, digits and underscores.
struct MessageCase {
    const char *name;
    std::string failure;
    std::string shown;
};

// GoogleTest calls this to print a parameter in failure output; printing only the name keeps the
// report short.
void PrintTo(const MessageCase &c, std::ostream *os) {
    *os << c.name;
}

class ConversionMessageTest : public ::testing::TestWithParam<MessageCase> {};

TEST_P(ConversionMessageTest, ShowsOneCleanSentence) {
    const MessageCase &c = GetParam();
    EXPECT_EQ(conversion_message(Error::failure(c.failure)), c.shown);
    EXPECT_EQ(conversion_message(std::string_view(c.failure)), c.shown);
}

// The table fixes which leading labels are removed: Error, TypeError, DOMException and AbortError,
// any number in a row, with or without whitespace after the colon. A label in mid-text, any other
// label name, lowercase, or a word with no colon is kept. Text that ends up empty falls back to
// the generic retry sentence.
INSTANTIATE_TEST_SUITE_P(
    JobsMessage, ConversionMessageTest,
    ::testing::Values(
        MessageCase{"PlainSentence", "This DOCX file is damaged or unsupported.",
                    "This DOCX file is damaged or unsupported."},
        MessageCase{"ChainedLabels", "Error: TypeError: bad", "bad"},
        MessageCase{"EveryLabel", "DOMException: AbortError: Error: TypeError: x", "x"},
        MessageCase{"LabelWithoutSpace", "Error:bad", "bad"},
        MessageCase{"LabelThenTabs", "TypeError:\t\tbad", "bad"},
        MessageCase{"Empty", "", "This operation could not be completed. Try again."},
        MessageCase{"OnlySpaces", "   \n", "This operation could not be completed. Try again."},
        MessageCase{"OnlyLabels",
                    "Error: Error: ", "This operation could not be completed. Try again."},
        MessageCase{"SurroundingSpaces", "  Disk full.  ", "Disk full."},
        MessageCase{"LabelInsideKept", "Read Error: disk", "Read Error: disk"},
        MessageCase{"WordWithoutColonKept", "Error bad", "Error bad"},
        MessageCase{"OtherLabelKept", "RangeError: too deep", "RangeError: too deep"},
        MessageCase{"LowerCaseKept", "error: x", "error: x"}),
    [](const ::testing::TestParamInfo<MessageCase> &param) { return param.param.name; });

TEST(ConversionMessage, CancellationAlwaysReadsConversionCancelled) {
    EXPECT_EQ(conversion_message(Error::cancelled()), "Conversion cancelled.");
    // The message looks like a labelled failure, but the Cancelled kind alone decides the shown
    // sentence.
    Error odd{"Error: something else", ErrorKind::Cancelled};
    EXPECT_EQ(conversion_message(odd), "Conversion cancelled.");
}

} // namespace
} // namespace quorvello::jobs
