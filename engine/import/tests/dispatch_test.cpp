/*
 * Tests import_source's routing by kind and its size limits, kind_for_name's mapping from
 * extensions, and html_to_markdown's complexity limits and conversion rules. Each result becomes
 * one string for comparison: message_of puts "(ok) " in front of a success, so converted text can
 * never match an error message by accident.
 */
#include "engine/import/dispatch.h"
#include "engine/import/html_import.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvello::imports {
namespace {

// Builds a text source named "file.<kind>", for example "file.txt", with no bytes and no error
// set.
ImportSource text_source(std::string kind, std::string text) {
    ImportSource source;
    source.name = "file." + kind;
    source.kind = std::move(kind);
    source.text = std::move(text);
    return source;
}

std::string message_of(const std::expected<std::string, jobs::Error> &result) {
    return result ? "(ok) " + *result : result.error().message;
}

// An empty expected value means the case must fail, with any message.
struct Case {
    std::string kind;
    std::string text;
    std::string expected;
};

TEST(ImportDispatch, TextKinds) {
    // One MiB is 1,048,576 bytes; Markdown of exactly that size passes unchanged, and one more
    // byte must fail. Plain text already fails at 500,001 characters. Other cases check that "1."
    // is escaped so it does not become a list, that only one of two leading byte-order marks is
    // removed, and that RTF is refused as an unsupported kind.
    const std::string one_mib(1'048'576, 'a');
    const std::vector<Case> cases{
        {"txt", "1. Intro", "(ok) 1\\. Intro"},
        {"txt", "\xEF\xBB\xBF\xEF\xBB\xBF# x", "(ok) \xEF\xBB\xBF# x"},
        {"txt", std::string(500'001, 'a'), std::string(kTextTooLargeMessage)},
        {"md", one_mib, "(ok) " + one_mib},
        {"md", std::string(1'048'577, 'a'), ""},
        {"rtf", "{\\rtf}", std::string(kUnsupportedKindMessage)},
        {"html", "<h2>Title</h2><p>a <b>b</b></p>", "(ok) ## Title\n\na **b**"},
    };
    for (const Case &test : cases) {
        const std::string got = message_of(import_source(text_source(test.kind, test.text), {}));
        // Only the failure is checked here, because the case does not pin a message.
        if (test.expected.empty()) {
            EXPECT_FALSE(got.starts_with("(ok)")) << test.kind;
        } else {
            EXPECT_EQ(got, test.expected) << test.kind;
        }
    }
}

// An error already set on the source is returned unchanged, whatever the kind. A token raised
// before the call makes even a one-character text import end as cancelled and not as a failure.
TEST(ImportDispatch, ErrorsAndCancellationComeFirst) {
    ImportSource unreadable;
    unreadable.kind = "unknown";
    unreadable.error = "Choose a UTF-8 text file.";
    EXPECT_EQ(message_of(import_source(unreadable, {})), "Choose a UTF-8 text file.");

    jobs::CancellationToken token;
    token.raise();
    ImportOptions options;
    options.signal = &token;
    const auto cancelled = import_source(text_source("txt", "x"), options);
    ASSERT_FALSE(cancelled.has_value());
    EXPECT_TRUE(cancelled.error().is_cancelled());
}

// A docx with no bytes gets the same too-large message as one of 2,097,153 bytes, one more than 2
// MiB. One hundred bytes of non-zip data fail with some other error.
TEST(ImportDispatch, DocxSizeLimit) {
    ImportSource missing;
    missing.name = "a.docx";
    missing.kind = "docx";
    EXPECT_EQ(message_of(import_source(missing, {})), kDocxTooLargeMessage);
    ImportSource large = missing;
    large.bytes = std::vector<std::uint8_t>(2'097'153, 0);
    EXPECT_EQ(message_of(import_source(large, {})), kDocxTooLargeMessage);
    ImportSource garbage = missing;
    garbage.bytes = std::vector<std::uint8_t>(100, 'x');
    EXPECT_FALSE(import_source(garbage, {}).has_value());
}

// Extensions match in any letter case, "mdown" and "markdown" both map to md, and a name whose
// only dot is in a directory part has no kind.
TEST(ImportDispatch, KindForName) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"a.MD", "md"},     {"a.mdown", "md"},   {"a.Markdown", "md"}, {"x.htm", "html"},
        {"x.JPG", "image"}, {"x.webp", "image"}, {"x.docx", "docx"},   {"x.rtf", "rtf"},
        {"notes", ""},      {"dir.d/notes", ""},
    };
    for (const auto &[name, kind] : cases) {
        EXPECT_EQ(kind_for_name(name), kind) << name;
    }
}

// 19,999 empty spans convert and a 20,000th is refused; 101 nested divs are refused with the same
// message.
TEST(HtmlImport, NodeLimitCountsTheFragment) {
    std::string pass;
    for (int i = 0; i < 19'999; ++i) {
        pass += "<span></span>";
    }
    EXPECT_TRUE(html_to_markdown(pass).has_value());
    const auto refused = html_to_markdown(pass + "<span></span>");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, kHtmlTooComplexMessage);

    std::string deep;
    for (int i = 0; i < 101; ++i) {
        deep += "<div>";
    }
    EXPECT_EQ(html_to_markdown(deep).error().message, kHtmlTooComplexMessage);
}

TEST(HtmlImport, DeepNestingIsRefusedBeforeParsing) {
    // 99,990 nested divs took the parser minutes and gigabytes before the depth pre-scan.
    std::string divs;
    for (int i = 0; i < 99'990; ++i) {
        divs += "<div>";
    }
    EXPECT_EQ(html_to_markdown(divs).error().message, kHtmlTooComplexMessage);

    // 3,000 list items, each with an unclosed link and paragraph, must still convert, and the
    // first item is rendered as a link list item.
    std::string loose = "<ul>";
    for (int i = 0; i < 3'000; ++i) {
        loose += "<li><a href=\"#x\">x</a><p>y";
    }
    const auto converted = html_to_markdown(loose);
    ASSERT_TRUE(converted.has_value()) << converted.error().message;
    EXPECT_TRUE(converted->starts_with("- [x](#x)"));
}

// Covers escaping of Markdown signs in plain text, dropping of script and style, percent-encoding
// of spaces and parentheses in URLs, javascript links reduced to their text, list start numbers,
// fences, quote prefixes, escaped pipes in cells, ragged tables flattened to text, image captions,
// and a code span that holds a backtick.
TEST(HtmlImport, Conversion) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"plain a_b [x]", "plain a\\_b \\[x\\]"},
        {"<script>alert(1)</script><style>p{}</style>kept", "kept"},
        {"<p><a href=\"https://e.com/a b(c)\">link</a> <a href=\"javascript:x\">js</a></p>",
         "[link](https://e.com/a%20b%28c%29) js"},
        {"<ul><li>one</li><li>two</li></ul><ol start=\"3\"><li>c</li></ol>",
         "- one\n- two\n\n3. c"},
        {"<pre>a `b`\n</pre>", "```\na `b`\n```"},
        {"<blockquote><p>q</p><pre>code</pre></blockquote>", "> q\n>\n> ```\n> code\n> ```"},
        {"<table><tr><th>A</th><th>B</th></tr><tr><td>1|2</td><td>x</td></tr></table>",
         "| A | B |\n| --- | --- |\n| 1\\|2 | x |"},
        {"<table><tr><td>A</td></tr><tr><td>1</td><td>2</td></tr></table>", "A12"},
        {"<img src=\"http://x/a.png\" alt=\"[Chart]\"><img src=\"y.png\">",
         "[Image: Chart][Image: image]"},
        {"<code>x`y</code>", "`` x`y ``"},
        {"", ""},
    };
    for (const auto &[html, markdown] : cases) {
        const auto result = html_to_markdown(html);
        ASSERT_TRUE(result.has_value()) << html;
        EXPECT_EQ(*result, markdown) << html;
    }
}

} // namespace
} // namespace quorvello::imports
