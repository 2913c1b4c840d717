/*
 * Checks that plain_text_of_markdown turns Markdown into plain text and enforces its length limit.
 * A table of cases maps each input to its exact output: links are followed by their address in
 * parentheses, images become their alternative text, list markers are kept and table cells are
 * separated by tabs. Raw HTML, math and bare addresses stay as literal text. The other tests probe
 * kMaxPlainTextCodePoints: text exactly at the limit passes, more fails with kPlainTextTooLong,
 * code points are counted rather than bytes, and growth through repeated reference links is
 * refused.
 */
#include <gtest/gtest.h>

#include <string>

#include "publisher/plain_text.h"

namespace quorvello::publisher {
namespace {

TEST(PublisherPlainText, Renderings) {
    // Each case pairs a name, printed on failure, with Markdown input and the exact expected text.
    // Every non-empty expected text ends in a newline.
    struct Case {
        const char *name;
        const char *markdown;
        const char *text;
    };
    const Case cases[] = {
        {"empty", "", ""},
        {"heading and paragraph", "# Title\n\nSome *emphasis* and `code`.",
         "Title\nSome emphasis and code.\n"},
        {"link text then address", "See [the site](https://example.com/a) today.",
         "See the site (https://example.com/a) today.\n"},
        {"reference link", "[ref][r]\n\n[r]: https://r.example/", "ref (https://r.example/)\n"},
        {"image alternative text", "![a cat](cat.png) sleeps", "a cat sleeps\n"},
        {"soft and hard breaks", "one\ntwo  \nthree", "one\ntwo\nthree\n"},
        {"bullet list", "- a\n- b", "\u2022 a\n\u2022 b\n"},
        {"ordered list from its start", "3. x\n4. y", "3. x\n4. y\n"},
        {"nested list indented", "- a\n  1. b\n  2. c", "\u2022 a\n  1. b\n  2. c\n"},
        {"code block content", "```\nlet x = 1;\n```", "let x = 1;\n"},
        {"raw html stays text", "<b>bold</b>", "<b>bold</b>\n"},
        {"no automatic links", "see https://example.com", "see https://example.com\n"},
        {"table cells and rows", "| a | b |\n|---|---|\n| 1 | 2 |", "a\tb\t\n1\t2\t\n"},
        {"math is text", "$x$", "$x$\n"},
    };
    // ASSERT_TRUE ends the whole test at the first conversion that fails, so later cases then go
    // unchecked, and the dereference below never touches an empty result.
    for (const Case &item : cases) {
        const auto text = plain_text_of_markdown(item.markdown);
        ASSERT_TRUE(text.has_value()) << item.name;
        EXPECT_EQ(*text, item.text) << item.name;
    }
}

TEST(PublisherPlainText, RepeatedReferenceLinksAreRefusedAtTheLimit) {
    // Each short reference names a long address: the text would grow to tens of megabytes.
    std::string markdown;
    // 5000 copies of the seven-character "[a][r] " make 35,000 bytes of input. Each copy expands
    // to its text plus an address of over 8,000 characters, so the output would pass 40 million
    // characters.
    for (int index = 0; index < 5000; ++index) {
        markdown += "[a][r] ";
    }
    markdown += "\n\n[r]: https://example.com/" + std::string(8000, 'p') + "\n";
    const auto text = plain_text_of_markdown(markdown);
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error(), kPlainTextTooLong);
}

TEST(PublisherPlainText, TextAtTheLimitPasses) {
    // 262,144 code points of text in one paragraph, newline not included: the newline passes it.
    const std::string exact(kMaxPlainTextCodePoints - 1, 'x');
    const auto text = plain_text_of_markdown(exact);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->size(), kMaxPlainTextCodePoints);
    // Adding "yy" makes limit plus one characters, and with the newline limit plus two code
    // points, which must be refused.
    const auto over = plain_text_of_markdown(exact + "yy");
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error(), kPlainTextTooLong);
}

TEST(PublisherPlainText, CodePointsNotBytesAreCounted) {
    // Two-byte letters: the byte size is twice the limit, the count exactly the limit.
    std::string text;
    // The loop runs limit minus one times, each adding "é" as two UTF-8 bytes. With the newline
    // the output is exactly the limit in code points but almost twice that in bytes, so counting
    // bytes would refuse it.
    for (std::size_t index = 0; index + 1 < kMaxPlainTextCodePoints; ++index) {
        text += "\xC3\xA9";
    }
    const auto plain = plain_text_of_markdown(text);
    ASSERT_TRUE(plain.has_value());
}

TEST(PublisherPlainText, BudgetFailureIsTheBudgetSentence) {
    // 9 MiB of 'a' is 9,437,184 code points, far past the limit. Only the error's form is checked
    // here: it must be a non-empty sentence ending in a full stop.
    const std::string huge(9 * 1024 * 1024, 'a');
    const auto text = plain_text_of_markdown(huge);
    ASSERT_FALSE(text.has_value());
    EXPECT_FALSE(text.error().empty());
    EXPECT_EQ(text.error().back(), '.');
}

} // namespace
} // namespace quorvello::publisher
