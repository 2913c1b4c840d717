/*
 * Checks the Markdown table writer against a shared JSON case file and checks its alignment-entry
 * helper against a fixed list. Each JSON case gives a header, rows and alignments, and either an
 * expected string or a null expected with an error message; a null expected means the writer must
 * refuse with exactly that message.
 */
#include "engine/import/markdown_table.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <string>
#include <vector>

namespace quorvello::imports {
namespace {

// The page's table writer reads the same file, so both writers answer every case alike.
nlohmann::json shared_cases() {
    // The path is built from QUORVELLO_SOURCE_DIR rather than the working directory, so the test
    // finds the file wherever it is run from.
    std::ifstream file(std::string(QUORVELLO_SOURCE_DIR) +
                       "/engine/import/tests/markdown_table_cases.json");
    return nlohmann::json::parse(file);
}

TEST(MarkdownTable, SharedCases) {
    const nlohmann::json cases = shared_cases();
    // A missing, empty or cut-down case file stops here instead of passing with nothing checked.
    ASSERT_GE(cases.size(), 10U);
    for (const nlohmann::json &test : cases) {
        // Cases without a name are labelled in failure output by their whole JSON text.
        const std::string name = test.value("name", test.dump());
        const auto table =
            markdown_table(test.at("header").get<std::vector<std::string>>(),
                           test.at("rows").get<std::vector<std::vector<std::string>>>(),
                           test.at("align").get<std::vector<std::string>>());
        if (test.at("expected").is_null()) {
            ASSERT_FALSE(table.has_value()) << name;
            EXPECT_EQ(table.error().message, test.at("error").get<std::string>()) << name;
        } else {
            // The streamed message is only evaluated when the assertion fails, so error() is read
            // only when there is no value.
            ASSERT_TRUE(table.has_value()) << name << ": " << table.error().message;
            EXPECT_EQ(*table, test.at("expected").get<std::string>()) << name;
        }
    }
}

TEST(MarkdownTable, AlignmentEntries) {
    // Each pair is an input and the entry it must give: in these cases only three dashes with
    // optional colons pass through, and anything shorter, longer, spaced, empty or double-coloned
    // becomes plain ---.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"---", "---"},   {":---", ":---"}, {"---:", "---:"}, {":---:", ":---:"},
        {"--", "---"},    {":--:", "---"},  {"", "---"},      {"- --", "---"},
        {"---::", "---"}, {":", "---"},     {"::", "---"},    {"---- ", "---"},
    };
    for (const auto &[alignment, entry] : cases) {
        EXPECT_EQ(markdown_table_alignment(alignment), entry) << alignment;
    }
}

} // namespace
} // namespace quorvello::imports
