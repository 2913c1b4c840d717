/*
 * Checks that outline_from_lines scans Markdown line by line and returns its ATX (hash-prefixed)
 * and setext (underlined) headings, each with its text, 1-based line number and level. The table
 * covers heading syntax, CRLF endings and fenced code, inside which no line counts as a heading;
 * one separate test covers the cap on heading count.
 */
#include "engine/render/outline.h"

#include <gtest/gtest.h>

namespace quorvello::render {
namespace {

struct OutlineCase {
    const char *name;
    const char *text;
    std::vector<OutlineHeading> expected;
};

void PrintTo(const OutlineCase &row, std::ostream *out) {
    *out << row.name;
}

class BuildsOutline : public ::testing::TestWithParam<OutlineCase> {};

TEST_P(BuildsOutline, FromLines) {
    EXPECT_EQ(outline_from_lines(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    RenderCases, BuildsOutline,
    ::testing::Values(
        OutlineCase{"empty", "", {}},
        OutlineCase{"atx_levels",
                    "# One\ntext\n## Two\n###### Six\n####### Seven",
                    {{"One", 1, 1}, {"Two", 3, 2}, {"Six", 4, 6}}},
        OutlineCase{"text_as_written", "# A *b* `c`\n", {{"A *b* `c`", 1, 1}}},
        OutlineCase{"closing_hashes_dropped",
                    "## Title ##  \n# Only ###",
                    {{"Title", 1, 2}, {"Only", 2, 1}}},
        OutlineCase{"heading_of_hashes_keeps_a_name", "# ###", {{"#", 1, 1}}},
        OutlineCase{"needs_space_after_hashes", "#Title\n#\n#   \n", {}},
        OutlineCase{"tab_after_hashes", "#\tTabbed", {{"Tabbed", 1, 1}}},
        OutlineCase{"leading_space_is_not_atx", " # Indented", {}},
        OutlineCase{"crlf_lines", "# One\r\nTwo\r\n---\r\n", {{"One", 1, 1}, {"Two", 2, 2}}},
        OutlineCase{"setext_levels",
                    "Title\n===\n\n  Sub title  \n---",
                    {{"Title", 1, 1}, {"Sub title", 4, 2}}},
        OutlineCase{"setext_after_blank_is_not", "Text\n\n---\n", {}},
        OutlineCase{"setext_mixed_marks_is_not", "Text\n-=-\n", {}},
        OutlineCase{"setext_indented_four_is_not", "Text\n    ---\n", {}},
        OutlineCase{"setext_trailing_spaces", "Text\n---   \n", {{"Text", 1, 2}}},
        OutlineCase{"underline_used_once", "Text\n---\n---\n", {{"Text", 1, 2}}},
        OutlineCase{"two_rules_are_not_a_heading", "Text\n\n---\n---\n", {}},
        OutlineCase{"atx_line_not_reused_by_setext", "# A\n---\n", {{"A", 1, 1}}},
        OutlineCase{"heading_in_fence_skipped", "```\n# Not\n```\n# Yes", {{"Yes", 4, 1}}},
        OutlineCase{
            "tilde_does_not_close_backticks", "```\n~~~\n# Not\n```\n# Yes", {{"Yes", 5, 1}}},
        OutlineCase{
            "shorter_close_does_not_close", "````\n```\n# Not\n````\n# Yes", {{"Yes", 5, 1}}},
        OutlineCase{"longer_close_closes", "~~~\n# Not\n~~~~~\n# Yes", {{"Yes", 4, 1}}},
        OutlineCase{"indented_fence", "   ```js\n# Not\n   ```\n# Yes", {{"Yes", 4, 1}}},
        OutlineCase{"four_space_fence_is_not", "    ```\n# Yes", {{"Yes", 2, 1}}},
        OutlineCase{"unclosed_fence_hides_rest", "```\n# Not\n# Nor", {}},
        OutlineCase{"fence_line_not_setext_text", "```\n```\n---\n", {}},
        OutlineCase{"setext_inside_fence_skipped", "~~~\nText\n---\n~~~\n", {}}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(RenderOutlineFromLines, StopsAtTwoHundredHeadings) {
    std::string text;
    for (int i = 1; i <= 250; ++i) {
        text += "## H" + std::to_string(i) + "\n";
    }
    const auto outline = outline_from_lines(text);
    ASSERT_EQ(outline.size(), kMaxOutlineHeadings);
    EXPECT_EQ(outline.back(), (OutlineHeading{"H200", 200, 2}));
}

} // namespace
} // namespace quorvello::render
