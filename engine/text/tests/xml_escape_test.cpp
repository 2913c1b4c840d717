/*
 * Checks append_xml_escaped against rows of input, options and expected output. They cover the
 * four characters always escaped, the apostrophe option, dropped controls and the escaping of an
 * existing entity.
 */
#include "engine/text/xml_escape.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvello::text {
namespace {

TEST(XmlEscape, EscapesByTheRules) {
    struct Row {
        const char *name;
        std::string text;
        XmlEscape escape;
        std::string xml;
    };
    const XmlEscape plain{};
    // With both options on, this selects the last of the four precomputed tables (index 1 + 2).
    const XmlEscape office{.apostrophe = true, .drop_controls = true};
    const std::vector<Row> rows = {
        {"empty", "", plain, ""},
        {"nothing_to_escape", "plain text \xE4\xB8\xAD", plain, "plain text \xE4\xB8\xAD"},
        {"the_four", "a<b>&\"c\"", plain, "a&lt;b&gt;&amp;&quot;c&quot;"},
        {"apostrophe_kept", "it's", plain, "it's"},
        {"apostrophe_escaped", "it's", {.apostrophe = true}, "it&apos;s"},
        {"controls_kept", std::string("a\x01\x1F\tb", 5), plain, std::string("a\x01\x1F\tb", 5)},
        {"controls_dropped", std::string("a\x01\x0B\t\n\rb\x1F", 8), office, "a\t\n\rb"},
        {"nul_dropped", std::string("a\0b", 3), office, "ab"},
        {"entity_text_escaped_again", "&amp;", plain, "&amp;amp;"},
    };
    for (const Row &row : rows) {
        // Each output starts with "<", so the test also shows that the function appends to out
        // rather than replacing it.
        std::string out = "<";
        append_xml_escaped(out, row.text, row.escape);
        EXPECT_EQ(out, "<" + row.xml) << row.name;
    }
}

} // namespace
} // namespace quorvello::text
