// The `html` export: the page template byte for byte, heading anchors, escaping, the image rule
// and the equation hook (with stand-in typesetters; the real one is in html_math_test.cpp).
#include "engine/export/export_format.h"
#include "engine/export/tests/pictures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvello::exports {
namespace {

using pictures::grey_png;
using pictures::png_data_url;

// Written out here rather than taken from the writer, so a change to the page shows up.
const std::string kHead =
    "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
    "content=\"width=device-width\"><meta http-equiv=\"Content-Security-Policy\" "
    "content=\"default-src 'none'; img-src data:; style-src 'unsafe-inline'; base-uri 'none'; "
    "form-action 'none'\"><title>Quorvello document</title><style>body{max-width:760px;margin:"
    "48px auto;padding:0 28px;color:#292e2a;background:#fbfaf7;font:18px/1.8 Georgia,serif}pre{"
    "white-space:pre-wrap}table{border-collapse:collapse}td,th{border:1px solid #ccc;padding:"
    "8px}img{max-width:100%}</style></head><body>";
const std::string kTail = "</body></html>";

std::expected<ExportResult, jobs::Error> export_html(std::string_view markdown,
                                                     const ExportOptions &options = {}) {
    return export_source(markdown, "html", options);
}

/// The page's body, checking that the template around it is exact.
std::string body(std::string_view markdown, const ExportOptions &options = {}) {
    auto result = export_html(markdown, options);
    EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().message);
    if (!result) {
        return {};
    }
    const std::string page(result->bytes.begin(), result->bytes.end());
    EXPECT_TRUE(page.starts_with(kHead)) << page.substr(0, 600);
    EXPECT_TRUE(page.ends_with(kTail)) << page;
    if (page.size() < kHead.size() + kTail.size()) {
        return {};
    }
    return page.substr(kHead.size(), page.size() - kHead.size() - kTail.size());
}

TEST(HtmlExport, EmptyTextIsTheTemplateExactly) {
    auto result = export_html("");
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(std::string(result->bytes.begin(), result->bytes.end()), kHead + kTail);
    EXPECT_TRUE(result->warnings.empty());
    EXPECT_FALSE(result->page_count.has_value());
}

TEST(HtmlExport, ParagraphPageByteForByte) {
    auto result = export_html("Hello *world*");
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(std::string(result->bytes.begin(), result->bytes.end()),
              kHead + "<p>Hello <em>world</em></p>\n" + kTail);
}

struct BodyCase {
    std::string name;
    std::string markdown;
    std::string html;
};

class HtmlBody : public ::testing::TestWithParam<BodyCase> {};

TEST_P(HtmlBody, Renders) {
    EXPECT_EQ(body(GetParam().markdown), GetParam().html);
}

const std::string kPng = png_data_url(grey_png(3, 2));

const std::vector<BodyCase> kBodyCases = {
    {"HeadingAnchors", "# Intro\n\n## Intro\n\n### Caf\xC3\xA9 & Co.\n\n# !!!",
     "<h1 id=\"intro\" tabindex=\"-1\">Intro</h1>\n<h2 id=\"intro-1\" tabindex=\"-1\">Intro</h2>\n"
     "<h3 id=\"caf\xC3\xA9-co\" tabindex=\"-1\">Caf\xC3\xA9 &amp; Co.</h3>\n"
     "<h1 id=\"section\" tabindex=\"-1\">!!!</h1>\n"},
    {"SourcePageAnchor", "# Source page 12\n\n# Source page 12",
     "<h1 id=\"source-page-12\" tabindex=\"-1\">Source page 12</h1>\n"
     "<h1 id=\"source-page-12-1\" tabindex=\"-1\">Source page 12</h1>\n"},
    {"TextEscaped", "a < b & \"c\" > 'd'", "<p>a &lt; b &amp; &quot;c&quot; &gt; 'd'</p>\n"},
    {"RawHtmlIsText", "<script>alert(1)</script>\n\nx <img src=x onerror=y>",
     "<p>&lt;script&gt;alert(1)&lt;/script&gt;</p>\n<p>x &lt;img src=x onerror=y&gt;</p>\n"},
    {"BareAddressStaysText", "see https://example.com or www.example.com",
     "<p>see https://example.com or www.example.com</p>\n"},
    {"PlainLink", "[a](https://e.org/?q=1&r=\"2\" \"T <t>\")",
     "<p><a href=\"https://e.org/?q=1&amp;r=%222%22\" title=\"T &lt;t&gt;\">a</a></p>\n"},
    {"ScriptAddressStaysText", "[x](javascript:alert(1))", "<p>[x](javascript:alert(1))</p>\n"},
    {"TableAndCode", "| a | b |\n|:-|-:|\n| 1 | 2 |\n\n```c\nx < y\n```",
     "<table>\n<thead>\n<tr>\n<th style=\"text-align:left\">a</th>\n<th "
     "style=\"text-align:right\">b</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td "
     "style=\"text-align:left\">1</td>\n<td style=\"text-align:right\">2</td>\n</tr>\n"
     "</tbody>\n</table>\n<pre><code class=\"language-c\">x &lt; y\n</code></pre>\n"},
    {"EmbeddedImage", "![a \"q\" <b>](" + kPng + " \"title\")",
     "<p><img src=\"" + kPng + "\" alt=\"a &quot;q&quot; &lt;b&gt;\"></p>\n"},
    {"RelativeImageCaption", "![Chart <1>](img/a&b.png)",
     "<p>[Image: Chart &lt;1&gt; \xE2\x80\x94 img/a&amp;b.png]</p>\n"},
    {"WebImageCaption", "![logo](https://e.org/l.png)",
     "<p>[Image: logo \xE2\x80\x94 https://e.org/l.png]</p>\n"},
    {"DataUrlCaptionHidesPayload", "![anim](data:image/gif;base64,R0lGODlhAQABAAAAACw=)",
     "<p>[Image: anim]</p>\n"},
    {"NotBase64PngIsCaption", "![x](data:image/png;base64,%%%)", "<p>[Image: x]</p>\n"},
    {"DollarsStayWithoutTypesetter", "$x^2$ and\n\n$$\na < b\n$$",
     "<p>$x^2$ and</p>\n<p>$$\na &lt; b\n$$</p>\n"},
};

INSTANTIATE_TEST_SUITE_P(Rules, HtmlBody, ::testing::ValuesIn(kBodyCases),
                         [](const ::testing::TestParamInfo<BodyCase> &param) {
                             return param.param.name;
                         });

struct BrokenImageCase {
    std::string name;
    std::string source;
    std::string message;
};

class HtmlBrokenImage : public ::testing::TestWithParam<BrokenImageCase> {};

TEST_P(HtmlBrokenImage, FailsWithTheCheckSentence) {
    // Inside a sentence, so the document budget does not count it as a figure first.
    auto result = export_html("See ![x](" + GetParam().source + ") here.");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, HtmlBrokenImage,
    ::testing::Values(BrokenImageCase{"Unreadable", "data:image/png;base64,AAAA",
                                      "An embedded image could not be read."},
                      BrokenImageCase{"PngLabelledJpeg",
                                      "data:image/jpeg;base64," + pictures::base64(grey_png(2, 2)),
                                      "The embedded image type does not match its contents."},
                      BrokenImageCase{"TooManyPixels", png_data_url(grey_png(8193, 1)),
                                      "An embedded image exceeds the PDF pixel limit."}),
    [](const ::testing::TestParamInfo<BrokenImageCase> &param) { return param.param.name; });

TEST(HtmlExport, PageHasNoScriptAndLoadsNothing) {
    const std::string markdown =
        "# <script>x</script>\n\n<iframe src=\"https://e.org\"></iframe>\n\n"
        "![a](https://e.org/a.png) ![b](img/b.png) ![c](" +
        kPng + ")\n\n[link](javascript:void(0)) <style>@import url(https://e.org)</style>";
    const std::string html = body(markdown);
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_EQ(html.find("<iframe"), std::string::npos);
    EXPECT_EQ(html.find("<style"), std::string::npos);
    EXPECT_EQ(html.find("src=\"http"), std::string::npos);
    EXPECT_EQ(html.find("javascript:void(0)\""), std::string::npos);
    EXPECT_NE(html.find("<img src=\"data:image/png;base64,"), std::string::npos);
}

TEST(HtmlExport, EquationsDrawnOncePerDistinctTexAndPlacedLikeThePreview) {
    std::vector<std::pair<std::string, bool>> calls;
    ExportOptions options;
    options.svg_math = [&calls](std::string_view tex,
                                bool display) -> std::expected<std::string, std::string> {
        calls.emplace_back(std::string(tex), display);
        return "<svg data-tex=\"" + std::string(tex) + "\"></svg>";
    };
    EXPECT_EQ(body("A $x$ and $x$, then\n\n$$\ny\n$$\n\n| $x$ |\n|---|", options),
              "<p>A <svg data-tex=\"x\"></svg> and <svg data-tex=\"x\"></svg>, then</p>\n"
              "<div class=\"math-display\"><svg data-tex=\"y\"></svg></div>\n"
              "<table>\n<thead>\n<tr>\n<th><svg data-tex=\"x\"></svg></th>\n</tr>\n</thead>\n"
              "</table>\n");
    EXPECT_EQ(calls, (std::vector<std::pair<std::string, bool>>{{"x", false}, {"y", true}}));
}

TEST(HtmlExport, RefusedEquationStaysEscapedTex) {
    ExportOptions options;
    options.svg_math = [](std::string_view, bool) -> std::expected<std::string, std::string> {
        return std::unexpected(std::string("Unsupported equation."));
    };
    EXPECT_EQ(body("Let $a<b$ hold.\n\n$$\n\\frac{1}{2} & x\n$$", options),
              "<p>Let $a&lt;b$ hold.</p>\n<p>$$\\frac{1}{2} &amp; x$$</p>\n");
}

TEST(HtmlExport, StopsWhenCancelledWhileTypesetting) {
    jobs::CancellationToken token;
    ExportOptions options;
    options.signal = &token;
    options.svg_math = [&token](std::string_view, bool) -> std::expected<std::string, std::string> {
        token.raise();
        return "<svg></svg>";
    };
    auto result = export_html("$a$ $b$ $c$", options);
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().is_cancelled());
}

} // namespace
} // namespace quorvello::exports
