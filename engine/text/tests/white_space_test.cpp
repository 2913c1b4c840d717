/*
 * Checks both white-space classes on every byte value, and all three trim functions on rows with
 * space at the ends, inside the text and as a vertical tab that only the ASCII set removes.
 */
#include "engine/text/white_space.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace quorvello::text {
namespace {

TEST(WhiteSpace, MarkupSpaceIsHtmlsSetAndAsciiSpaceAddsTheVerticalTab) {
    for (int c = 0; c < 256; ++c) {
        // Values 128 to 255 may become negative chars; they must match neither set.
        const char ch = static_cast<char>(c);
        const bool markup = ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f';
        EXPECT_EQ(is_markup_space(ch), markup) << c;
        EXPECT_EQ(is_ascii_space(ch), markup || ch == '\v') << c;
    }
}

TEST(WhiteSpace, TrimsEachSetAtTheEnds) {
    struct Row {
        std::string_view text;
        std::string_view markup;
        std::string_view ascii;
        std::string_view ascii_end;
    };
    const std::vector<Row> rows = {
        {"", "", "", ""},
        {" \t\r\n\f", "", "", ""},
        {"\v a b \v", "\v a b \v", "a b", "\v a b"},
        {"\n x\u00a0 \n", "x\u00a0", "x\u00a0", "\n x\u00a0"},
        {"inner  space", "inner  space", "inner  space", "inner  space"},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(trim_markup_space(row.text), row.markup) << row.text;
        EXPECT_EQ(trim_ascii_space(row.text), row.ascii) << row.text;
        EXPECT_EQ(trim_ascii_space_end(row.text), row.ascii_end) << row.text;
    }
}

} // namespace
} // namespace quorvello::text
