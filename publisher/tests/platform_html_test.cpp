/*
 * Checks render_platform_html, which turns Markdown into the restricted HTML sent to a platform,
 * and the prepare request that returns it. The case table shows that links and autolinks stay
 * anchors only for http, https and mailto destinations. Other destinations are reduced to their
 * text, images to their alternative text, and raw HTML is escaped. Strikethrough, math, heading
 * anchors and linking of bare addresses are off. Separate tests cover HTML blocks, tables, and a
 * prepare request that answers Markdown and HTML while writing no files.
 */
#include <gtest/gtest.h>

#include "publisher/platform_html.h"
#include "publisher/tests/test_support.h"

namespace quorvello::publisher {
namespace {

using namespace testing;

TEST(PublisherPlatformHtml, Renderings) {
    // The name labels a failing case; the expected HTML must match byte for byte, including the
    // closing newline.
    struct Case {
        const char *name;
        const char *markdown;
        const char *html;
    };
    // In "inner link wins" the inner link keeps its anchor, so the outer brackets and the ftp
    // destination stay as literal text. Inside a kept link an image contributes only its
    // alternative text.
    const Case cases[] = {
        {"empty", "", ""},
        {"mixed paragraph",
         "[files](ftp://example.com/f) ![a cat](cat.png) <b>bold</b> [site](https://example.com/)",
         "<p>files a cat &lt;b&gt;bold&lt;/b&gt; <a href=\"https://example.com/\">site</a></p>\n"},
        {"heading has no anchor", "# Title", "<h1>Title</h1>\n"},
        {"strikethrough is off", "~~gone~~", "<p>~~gone~~</p>\n"},
        {"math is off", "$x$", "<p>$x$</p>\n"},
        {"javascript link keeps text", "[x](javascript:alert(1))", "<p>x</p>\n"},
        {"relative link keeps text", "[doc](docs/a.md)", "<p>doc</p>\n"},
        {"mailto link kept", "[mail](mailto:me@example.com)",
         "<p><a href=\"mailto:me@example.com\">mail</a></p>\n"},
        {"http autolink kept", "<http://a.example>",
         "<p><a href=\"http://a.example\">http://a.example</a></p>\n"},
        {"email autolink kept", "<me@example.com>",
         "<p><a href=\"mailto:me@example.com\">me@example.com</a></p>\n"},
        {"other autolink dropped", "<ftp://a.example>", "<p>ftp://a.example</p>\n"},
        {"image inside kept link", "[![alt text](i.png)](https://e.example/)",
         "<p><a href=\"https://e.example/\">alt text</a></p>\n"},
        {"image inside dropped link", "[![alt](i.png) more](/local)", "<p>alt more</p>\n"},
        {"inner link wins", "[outer [inner](https://i.example/) text](ftp://x)",
         "<p>[outer <a href=\"https://i.example/\">inner</a> text](ftp://x)</p>\n"},
        {"dropped link inside emphasis", "*a [b](c) d*", "<p><em>a b d</em></p>\n"},
        {"bare address is not linked", "see https://example.com now",
         "<p>see https://example.com now</p>\n"},
    };
    // EXPECT_EQ rather than ASSERT, so every mismatching case is reported in one run.
    for (const auto &c : cases) {
        EXPECT_EQ(render_platform_html(c.markdown), c.html) << c.name;
    }
}

TEST(PublisherPlatformHtml, RawHtmlBlocksBecomeText) {
    // The input holds an HTML block with an event attribute and a script element. No literal
    // "<div" or "<script" may remain, and the escaped forms must appear, with the attribute's
    // quotes turned into &quot;.
    const std::string html =
        render_platform_html("<div onclick=\"x()\">\nhi\n</div>\n\n<script>alert(1)</script>");
    EXPECT_EQ(html.find("<div"), std::string::npos) << html;
    EXPECT_EQ(html.find("<script"), std::string::npos) << html;
    EXPECT_NE(html.find("&lt;div onclick=&quot;x()&quot;&gt;"), std::string::npos) << html;
    EXPECT_NE(html.find("&lt;script&gt;"), std::string::npos) << html;
}

TEST(PublisherPlatformHtml, TablesAreRendered) {
    // The ":-:" delimiter aligns only the second column. The searched cells are in the first
    // column, so they appear as bare <th> and <td> tags.
    const std::string html = render_platform_html("| a | b |\n|---|:-:|\n| 1 | 2 |\n");
    EXPECT_NE(html.find("<table>"), std::string::npos) << html;
    EXPECT_NE(html.find("<th>a</th>"), std::string::npos) << html;
    EXPECT_NE(html.find("<td>1</td>"), std::string::npos) << html;
}

TEST(PublisherPlatformHtml, PrepareAnswersHtmlAndMarkdownUnchanged) {
    TempFolder dir;
    const std::string markdown = "Hello *world*\n";
    // The answer echoes the Markdown unchanged, trailing newline included, beside its HTML. The
    // data folder stays empty afterwards, so prepare creates neither history nor lock file.
    const json result = run_ok(dir.path(), {{"op", "prepare"}, {"markdown", markdown}});
    EXPECT_EQ(result["markdown"], markdown);
    EXPECT_EQ(result["html"], "<p>Hello <em>world</em></p>\n");
    EXPECT_TRUE(names_in(dir.path()).empty());
}

} // namespace
} // namespace quorvello::publisher
