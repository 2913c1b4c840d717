/*
 * Tests the one-line progress display: progress_line_text renders a ProgressState as a bar, a
 * count, the file name, the upper-cased format, the stage and an optional detail, cut to a width,
 * and ProgressLine writes those lines to a stream, each one over the last.
 */
#include "cli/convert/progress_line.h"

#include <gtest/gtest.h>

#include <sstream>

namespace quorvello::convert {
namespace {

struct LineCase {
    ProgressState state;
    std::size_t width;
    std::string expected;
};

TEST(ProgressLine, ShowsBarFileFormatAndStage) {
    // The bar has 20 cells, and each file is worth 20/total of them, plus a share for its stage,
    // rounded down. Reading gives 3 cells at 0/1, 1 at 0/2 and 0 at 0/4. Saving at 3/4 gives 15
    // cells plus 4 of the next 5, so 19.
    const std::vector<LineCase> cases{
        {{0, 4, OutputStage::Reading, "a.docx", "md", ""},
         80,
         "[--------------------] 0/4 a.docx → MD · Reading"},
        {{1, 4, OutputStage::Converting, "a.docx", "pdf", ""},
         80,
         "[#######-------------] 1/4 a.docx → PDF · Converting"},
        {{3, 4, OutputStage::Saving, "b.xlsx", "images", "Writing"},
         80,
         "[###################-] 3/4 b.xlsx → IMAGES · Saving · Writing"},
        {{1, 1, OutputStage::Saving, "x.md", "md", ""},
         80,
         "[####################] 1/1 x.md → MD · Saving"},
        {{0, 2, OutputStage::Reading, "scan.png", "txt", "Recognizing text · 42%"},
         80,
         "[#-------------------] 0/2 scan.png → TXT · Reading · Recognizing text · 42%"},
        // Control characters of a name never reach the terminal.
        {{0, 1, OutputStage::Reading, "a\rb\x1b.md", "md", ""},
         80,
         "[###-----------------] 0/1 a?b?.md → MD · Reading"},
        // Cut to the terminal, never inside a character.
        {{0, 1, OutputStage::Reading, "报告.docx", "md", ""}, 31, "[###-----------------] 0/1 报"},
        {{0, 1, OutputStage::Reading, "报告.docx", "md", ""}, 29, "[###-----------------] 0/1 "},
        {{0, 1, OutputStage::Reading, "a.md", "md", ""}, 0, ""},
    };
    for (const LineCase &entry : cases) {
        EXPECT_EQ(progress_line_text(entry.state, entry.width), entry.expected);
    }
}

TEST(ProgressLine, RedrawsInPlaceAndClearsOnlyWhatItDrew) {
    std::ostringstream stream;
    ProgressLine line(&stream, 80);
    // Clearing before any draw writes nothing.
    line.clear();
    EXPECT_EQ(stream.str(), "");
    line.draw({0, 1, OutputStage::Reading, "a.md", "md", ""});
    line.draw({0, 1, OutputStage::Saving, "a.md", "md", ""});
    line.clear();
    line.clear();
    // Each draw starts with a carriage return and an erase-to-end-of-line escape, so it overwrites
    // the previous line; the second clear writes nothing because the line is already gone.
    EXPECT_EQ(stream.str(), "\r\x1b[K[###-----------------] 0/1 a.md → MD · Reading"
                            "\r\x1b[K[##################--] 0/1 a.md → MD · Saving\r\x1b[K");

    // With no stream, draw and clear must do nothing and must not fail.
    ProgressLine silent(nullptr, 80);
    silent.draw({0, 1, OutputStage::Reading, "a.md", "md", ""});
    silent.clear();
}

} // namespace
} // namespace quorvello::convert
