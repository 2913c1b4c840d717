/*
 * Checks form_lines, which groups text boxes into lines by baseline and joins each line left to
 * right. Also checks join_items, which strings boxes together and moves a list number in front of
 * its text. Both use hand-made TextBox values.
 */
#include "engine/pdf/text_lines.h"

#include <gtest/gtest.h>

#include <chrono>

namespace quorvello::pdf {
namespace {

TextBox box(double x, double y, double width, double size, std::string text) {
    TextBox result;
    result.x = x;
    result.y = y;
    result.width = width;
    result.height = size;
    result.size = size;
    result.text = std::move(text);
    return result;
}

TEST(FormLines, JoinsAndSpacesTheBoxesOfALine) {
    struct Case {
        const char *name;
        std::vector<TextBox> boxes;
        std::vector<std::string> lines;
    };
    // With size 12 the space threshold is 0.17 · 12 = 2.04 points, so a gap of 3 (30 to 33) adds a
    // space and a gap of 1 does not. The baseline tolerance is 0.28 · 12 = 3.36, so a 3-point
    // shift joins and a 4-point shift splits. Han pairs join with no space despite an 8-point gap,
    // while Kana before Latin gets one. 1e308 * 10 overflows to infinity.
    const Case cases[] = {
        {"gap wider than 0.17 of the size",
         {box(10, 10, 20, 12, "ab"), box(33, 10, 20, 12, "cd")},
         {"ab cd"}},
        {"touching", {box(10, 10, 20, 12, "ab"), box(31, 10, 20, 12, "cd")}, {"abcd"}},
        {"Han on both sides", {box(10, 10, 12, 12, "中"), box(30, 10, 12, 12, "文")}, {"中文"}},
        {"Kana then Latin", {box(10, 10, 12, 12, "カ"), box(30, 10, 12, 12, "A")}, {"カ A"}},
        {"space already there", {box(10, 10, 20, 12, "ab "), box(40, 10, 20, 12, "cd")}, {"ab cd"}},
        {"by x, not by order", {box(40, 10, 20, 12, "cd"), box(10, 10, 20, 12, "ab")}, {"ab cd"}},
        {"baseline within 0.28 of the smaller size",
         {box(10, 10, 20, 12, "big"), box(40, 13, 20, 12, "low")},
         {"big low"}},
        {"baseline too far",
         {box(10, 10, 20, 12, "one"), box(40, 14, 20, 12, "two")},
         {"one", "two"}},
        {"lines by y",
         {box(10, 50, 20, 12, "second"), box(10, 10, 20, 12, "first")},
         {"first", "second"}},
        {"non-finite boxes are dropped",
         {box(10, 10, 20, 12, "kept"), box(std::nan(""), 10, 20, 12, "lost"),
          box(10, 1e308 * 10, 20, 12, "lost")},
         {"kept"}},
    };
    for (const Case &row : cases) {
        const std::vector<TextLine> lines = form_lines(row.boxes);
        std::vector<std::string> texts;
        for (const TextLine &line : lines) {
            texts.push_back(line.text);
        }
        EXPECT_EQ(texts, row.lines) << row.name;
    }
}

TEST(FormLines, GrowsTheLineBoxAndSize) {
    // The line spans 10 to 70 (40 + 30); its top is the higher box's 8 and its size the larger 14.
    const std::vector<TextLine> lines =
        form_lines(std::vector{box(10, 10, 20, 12, "a"), box(40, 8, 30, 14, "b")});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_DOUBLE_EQ(lines[0].x, 10);
    EXPECT_DOUBLE_EQ(lines[0].y, 8);
    EXPECT_DOUBLE_EQ(lines[0].right(), 70);
    EXPECT_DOUBLE_EQ(lines[0].size, 14);
}

TEST(FormLines, StaysFastOnTwentyThousandBoxes) {
    std::vector<TextBox> boxes;
    for (int row = 0; row < 400; ++row) {
        for (int column = 0; column < 50; ++column) {
            // Rows 2 points apart exceed 0.28 · 1.5 = 0.42, so each row is its own line, giving
            // 400 lines of 50 boxes.
            boxes.push_back(box(10 + column * 11, 10 + row * 2.0, 9, 1.5, "w"));
        }
    }
    const auto start = std::chrono::steady_clock::now();
    const std::vector<TextLine> lines = form_lines(boxes);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(lines.size(), 400u);
    EXPECT_LT(elapsed, std::chrono::milliseconds(500));
}

TEST(JoinItems, MovesListNumbersInFrontOfTheirText) {
    struct Case {
        const char *name;
        std::vector<TextBox> boxes;
        std::string text;
    };
    // A number box on the same line, close enough to the left of its text, is moved in front and
    // joined with no space. A 78-point gap, another line, or the non-numeric "a." leave the drawn
    // order.
    const Case cases[] = {
        {"number drawn after its text",
         {box(30, 10, 50, 12, "Scope"), box(10, 10, 12, 12, "1.")},
         "1.Scope"},
        {"already in front", {box(10, 10, 12, 12, "2)"), box(30, 10, 50, 12, "Item")}, "2)Item"},
        {"too far right", {box(100, 10, 50, 12, "Far"), box(10, 10, 12, 12, "3.")}, "Far3."},
        {"another line", {box(30, 40, 50, 12, "Below"), box(10, 10, 12, 12, "4.")}, "Below4."},
        {"not a number", {box(30, 10, 50, 12, "Text"), box(10, 10, 12, 12, "a.")}, "Texta."},
    };
    for (const Case &row : cases) {
        EXPECT_EQ(join_items(row.boxes), row.text) << row.name;
    }
}

} // namespace
} // namespace quorvello::pdf
