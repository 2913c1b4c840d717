/*
 * Tests that object_numbers_within refuses text stating an object count, range end, subsection end
 * or object header above object_number_limit of its own length, and accepts the rest. It also
 * checks that a generated three-page PDF passes. Finally it checks that PdfDocument::load turns
 * down a file with a huge /Size with kUnreadableMessage, quickly.
 */
#include "engine/pdf/xref_guard.h"

#include "engine/pdf/pdf_document.h"
#include "engine/pdf/tests/drawn_pdf.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace quorvello::pdf {
namespace {

// Copies the characters one by one into a byte vector, the form both the guard and
// PdfDocument::load take.
std::vector<std::uint8_t> bytes_of(const std::string &text) {
    return {text.begin(), text.end()};
}

TEST(XrefGuard, RefusesObjectCountsNoFileOfThisSizeHolds) {
    struct Case {
        const char *name;
        std::string text;
        bool within;
    };
    // Each row's limit is its own length plus 4,096, so "/Size 4000" fits while eight-digit
    // numbers do not. "startxref" and "endobj" rows must pass although they carry large numbers,
    // because the guard skips both keywords.
    const Case cases[] = {
        {"small size", "trailer << /Size 28 /Root 1 0 R >>", true},
        {"size within the limit", "trailer << /Size 4000 >>", true},
        {"size over the limit", "trailer << /Size 28006503 >>", false},
        {"size with many digits", "<< /Size 999999999999999999999999999999 >>", false},
        {"index in range", "<< /Type /XRef /Index [0 10 20 5] /Size 25 >>", true},
        {"index past the limit", "<< /Type /XRef /Index [0 10 99999999 1] >>", false},
        {"subsection in range", "xref\n0 2\n0000000000 65535 f \n0000000009 00000 n \n", true},
        {"subsection far out", "xref\n0 1\n0000000000 65535 f \n90000000 1\n", false},
        {"huge subsection count", "xref\n0 99999999\n0000000000 65535 f \n", false},
        {"startxref is no table", "startxref\n99999999\n%%EOF", true},
        {"object header in range", "12 0 obj\n<<>>\nendobj", true},
        {"object header far out", "99999999 0 obj\n<<>>\nendobj", false},
        {"endobj is no header", "99999999 endobj", true},
    };
    for (const Case &row : cases) {
        const std::vector<std::uint8_t> bytes = bytes_of(row.text);
        // The limit is derived from each row's own byte count, exactly as a caller would derive it
        // for a whole file.
        EXPECT_EQ(object_numbers_within(bytes, object_number_limit(bytes.size())), row.within)
            << row.name;
    }
}

// A real generated file states only small counts, so the guard must never refuse it.
TEST(XrefGuard, LetsEveryDrawnFileThrough) {
    testing::DrawnPage page;
    page.texts.push_back(testing::DrawnText{72, 100, 12, "Hello"});
    const std::vector<std::uint8_t> bytes = testing::draw_pdf({page, page, page});
    EXPECT_TRUE(object_numbers_within(bytes, object_number_limit(bytes.size())));
}

// Found by the fuzz target: 4 KiB claiming 28 million objects made poppler allocate and clear a
// gigabyte for 11 seconds; it is now refused at once.
TEST(XrefGuard, AHugeObjectCountIsRefusedBeforePopplerSizesItsTable) {
    const std::vector<std::uint8_t> bytes = testing::hand_written_pdf("");
    std::string text(bytes.begin(), bytes.end());
    const std::size_t size = text.find("/Size ");
    ASSERT_NE(size, std::string::npos);
    // Overwrites "/Size " and the character after it, turning the generated file's count into one
    // far above its limit.
    text.replace(size, 7, "/Size 28006503");
    const auto start = std::chrono::steady_clock::now();
    const auto document = PdfDocument::load(bytes_of(text));
    ASSERT_FALSE(document.has_value());
    EXPECT_EQ(document.error().message, kUnreadableMessage);
    // The 500 ms bound shows the refusal happens before any object table proportional to the
    // claimed count is built.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

} // namespace
} // namespace quorvello::pdf
