/*
 * Tests the inline plain-text rules through the real Markdown parser. Each row parses a source,
 * takes the first Inline token's children, and compares their rendering under one set of rules. A
 * second test checks that appending keeps what the string already held.
 */
#include "engine/text/inline_text.h"

#include "engine/markdown/parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvello::text {
namespace {

using markdown::TokenKind;

// Raw HTML and math on, so every inline token kind reaches the function.
markdown::Options every_inline_kind() {
    markdown::Options options = markdown::Options::exporter_with_math();
    options.raw_html = markdown::RawHtml::Allow;
    return options;
}

// The plain text of the first paragraph of `source`.
std::string first_inline_text(const std::string &source, const InlineTextRules &rules) {
    const markdown::Document document = markdown::parse(source, every_inline_kind());
    for (const markdown::Token &token : document.tokens()) {
        if (token.kind == TokenKind::Inline) {
            return inline_text(token.children, rules);
        }
    }
    // A non-fatal failure; the empty result also fails the row's comparison.
    ADD_FAILURE() << "no inline token in " << source;
    return {};
}

// Holds emphasis, a link, an image with emphasis in its label, code, raw HTML, math, a soft break
// and, through the two trailing spaces, a hard break.
constexpr std::string_view kSample =
    "a *b* [l](http://x) ![i *m*](p.png) `c` <b>h</b> $t$\nnext  \nlast";

TEST(InlineText, FollowsEachRule) {
    struct Row {
        const char *name;
        std::string_view source;
        InlineTextRules rules;
        std::string text;
    };
    const std::vector<Row> rows = {
        {"defaults", kSample, {}, "a b l i m c h t\nnext\nlast"},
        {"html_kept", kSample, {.html = InlineHtml::Keep}, "a b l i m c <b>h</b> t\nnext\nlast"},
        {"images_omitted", kSample, {.images = ImageText::Omitted}, "a b l  c h t\nnext\nlast"},
        {"targets_before_labels",
         kSample,
         {.links = LinkTargets::BeforeLabel, .images = ImageText::LabelSource},
         "a b  (http://x) l i *m* c h t\nnext\nlast"},
        {"targets_after_labels",
         kSample,
         {.links = LinkTargets::AfterLabel, .images = ImageText::LabelSource},
         "a b l (http://x) i *m* c h t\nnext\nlast"},
        {"empty_target_before", "[e]() x", {.links = LinkTargets::BeforeLabel}, " () e x"},
        {"empty_target_after", "[e]() x", {.links = LinkTargets::AfterLabel}, "e x"},
        {"nested_emphasis_in_link_after",
         "[a **b**](u) c",
         {.links = LinkTargets::AfterLabel},
         "a b (u) c"},
        {"link_inside_image_label",
         "![a [b](u)](p.png)",
         {.links = LinkTargets::AfterLabel},
         "a b (u)"},
        {"autolink_after",
         "<http://a.example>",
         {.links = LinkTargets::AfterLabel},
         "http://a.example (http://a.example)"},
    };
    // Each failure names its row.
    for (const Row &row : rows) {
        EXPECT_EQ(first_inline_text(std::string(row.source), row.rules), row.text) << row.name;
    }
}

TEST(InlineText, AppendsToWhatIsThere) {
    // The default rules apply: the emphasis markup is dropped and only its text is appended.
    const markdown::Document document = markdown::parse("*x*", markdown::Options::exporter());
    std::string out = "keep:";
    for (const markdown::Token &token : document.tokens()) {
        if (token.kind == TokenKind::Inline) {
            append_inline_text(token.children, out);
        }
    }
    EXPECT_EQ(out, "keep:x");
}

} // namespace
} // namespace quorvello::text
