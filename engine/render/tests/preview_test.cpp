/*
 * Checks that render_preview turns a PreviewRequest into a PreviewResponse. The response carries
 * the revision, the heading outline and a character count. When preview is wanted and the text
 * fits the budget, it also carries one html block per top-level Markdown block. Row tables cover
 * html rules, image resolution, equations and the two optional hooks in PreviewOptions; standalone
 * tests cover block cutting, line numbering, the budget, concurrency and noisy input. The
 * one-argument overload returns the response directly, while the one taking options returns a
 * value that can carry an Error from the image hook.
 */
#include "engine/render/preview.h"
#include "engine/render/tests/image_fixtures.h"

#include <gtest/gtest.h>

#include <expected>
#include <span>
#include <stdexcept>
#include <thread>

namespace quorvello::render {
namespace {

// The fixed revision 7 lets tests check that the revision is echoed back. preview is on, so blocks
// appear unless the budget refuses them.
PreviewRequest request_for(std::string text) {
    PreviewRequest request;
    request.revision = 7;
    request.text = std::move(text);
    request.preview = true;
    return request;
}

// A missing block list fails the expectation, but the test goes on with an empty vector, so later
// size checks also report the shortfall.
std::vector<PreviewBlock> blocks_of(const PreviewRequest &request) {
    const PreviewResponse response = render_preview(request);
    EXPECT_TRUE(response.blocks.has_value());
    return response.blocks.value_or(std::vector<PreviewBlock>{});
}

// Joins all blocks so a row can search the html without caring where block boundaries fall.
std::string html_of(std::string text) {
    std::string html;
    for (const auto &block : blocks_of(request_for(std::move(text)))) {
        html += block.html;
    }
    return html;
}

struct HtmlCase {
    const char *name;
    const char *markdown;
    std::vector<const char *> contains;
    std::vector<const char *> lacks;
};

void PrintTo(const HtmlCase &row, std::ostream *out) {
    *out << row.name;
}

class RendersPreviewRules : public ::testing::TestWithParam<HtmlCase> {};

// Rows check substrings only: each contains entry must appear somewhere and each lacks entry
// nowhere, so block order is not tested here.
TEST_P(RendersPreviewRules, Html) {
    const std::string html = html_of(GetParam().markdown);
    for (const char *part : GetParam().contains) {
        EXPECT_NE(html.find(part), std::string::npos) << "missing " << part << " in\n" << html;
    }
    for (const char *part : GetParam().lacks) {
        EXPECT_EQ(html.find(part), std::string::npos) << "unexpected " << part << " in\n" << html;
    }
}

INSTANTIATE_TEST_SUITE_P(
    RenderCases, RendersPreviewRules,
    ::testing::Values(
        HtmlCase{"paragraph_line", "text\n", {"<p data-source-line=\"1\">text</p>"}, {}},
        HtmlCase{"heading_ids",
                 "# Intro\n\n# Intro\n\n# !!!\n\n## Source page 3\n",
                 {"<h1 id=\"intro\" tabindex=\"-1\" data-source-line=\"1\">Intro</h1>",
                  "<h1 id=\"intro-1\" tabindex=\"-1\" data-source-line=\"1\">Intro</h1>",
                  "id=\"section\"", "<h2 id=\"source-page-3\" tabindex=\"-1\""},
                 {}},
        HtmlCase{"source_page_first_claim_wins",
                 "# source-page-3\n\n# Source page 3\n\n# Source page 3\n",
                 {"<h1 id=\"source-page-3\" tabindex=\"-1\" data-source-line=\"1\">source-page-3",
                  "<h1 id=\"source-page-3-1\" tabindex=\"-1\" data-source-line=\"1\">Source",
                  "<h1 id=\"source-page-3-2\" tabindex=\"-1\" data-source-line=\"1\">Source"},
                 {}},
        HtmlCase{"link_rel",
                 "[a](https://example.com \"T\")\n",
                 {"<a href=\"https://example.com\" title=\"T\" rel=\"noreferrer noopener\">a</a>"},
                 {}},
        HtmlCase{"bare_address_link",
                 "see www.example.com now\n",
                 {"href=\"http://www.example.com\"", "rel=\"noreferrer noopener\""},
                 {}},
        HtmlCase{"autolink_rel", "<https://example.com>\n", {"rel=\"noreferrer noopener\""}, {}},
        HtmlCase{"raw_html_literal", "<b>x</b>\n", {"&lt;b&gt;x&lt;/b&gt;"}, {"<b>"}},
        HtmlCase{"web_image_placeholder",
                 "![A <b> chart](https://example.com/a.png)\n",
                 {"<span class=\"image-placeholder\">[Image unavailable: A &lt;b&gt; chart "
                  "\xe2\x80\x94 check its path or insert a PNG/JPEG]</span>"},
                 {"<img"}},
        HtmlCase{"gif_placeholder",
                 "![g](data:image/gif;base64,R0lGODlhAQABAAAAACw=)\n",
                 {"[Image unavailable: g \xe2\x80\x94"},
                 {"<img"}},
        HtmlCase{"relative_without_map_placeholder",
                 "![p](pics/a.png)\n",
                 {"[Image unavailable: p \xe2\x80\x94"},
                 {"<img"}},
        HtmlCase{"inline_math_needs_review",
                 "Area $a^2 < b$ here\n",
                 {"<span class=\"math-error\" role=\"note\">Formula needs review: "
                  "<code>a^2 &lt; b</code></span>"},
                 {}},
        HtmlCase{"display_math_needs_review",
                 "$$\n x = 1 \n$$\n",
                 {"<span class=\"math-error\" role=\"note\">Formula needs review: "
                  "<code>x = 1</code></span>"},
                 {"math-display"}},
        HtmlCase{"dollars_as_text", "$5 and $6\n", {"$5 and $6"}, {"math-error"}},
        HtmlCase{"fenced_code_language",
                 "```js\nlet a = 1;\n```\n",
                 {"<pre><code class=\"language-js\">let a = 1;\n</code></pre>"},
                 {}},
        HtmlCase{"blockquote_lines",
                 "> a\n>\n> b\n",
                 {"<blockquote data-source-line=\"1\">", "<p data-source-line=\"1\">a</p>",
                  "<p data-source-line=\"3\">b</p>"},
                 {}},
        HtmlCase{
            "ordered_list_line", "3. a\n4. b\n", {"<ol start=\"3\" data-source-line=\"1\">"}, {}},
        HtmlCase{"table_lines",
                 "| a | b |\n|:--|--:|\n| 1 | 2 |\n",
                 {"<table data-source-line=\"1\">", "style=\"text-align:left\"",
                  "style=\"text-align:right\""},
                 {}}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(RenderPreview, AnswersOutlineAndCountWithoutBlocksWhenNotWanted) {
    // é takes two bytes but counts as one unit, and the emoji's four bytes count as two, so
    // characters counts UTF-16 units, not bytes.
    PreviewRequest request = request_for("# A\n\nh\xc3\xa9llo \xf0\x9f\x98\x80\n");
    request.preview = false;
    const PreviewResponse response = render_preview(request);
    EXPECT_EQ(response.revision, 7);
    EXPECT_EQ(response.headings, (std::vector<OutlineHeading>{{"A", 1, 1}}));
    EXPECT_FALSE(response.blocks.has_value());
    // "# A\n\nhéllo " is 11 units and the emoji is a surrogate pair.
    EXPECT_EQ(response.characters, 14U);
}

// A body of 1'048'576 characters plus the 7 of "# Big\n\n" is over the render budget. Blocks are
// therefore null, yet the outline and count are still taken over the whole text.
TEST(RenderPreview, RefusedBudgetGivesNullBlocksButOutline) {
    const PreviewResponse response =
        render_preview(request_for("# Big\n\n" + std::string(1'048'576, 'a')));
    EXPECT_FALSE(response.blocks.has_value());
    EXPECT_EQ(response.headings, (std::vector<OutlineHeading>{{"Big", 1, 1}}));
    EXPECT_EQ(response.characters, 1'048'576U + 7);
}

// Empty text gives an empty list, not null, so a client can tell "nothing to show" from "refused".
TEST(RenderPreview, EmptyTextGivesEmptyBlockList) {
    const PreviewResponse response = render_preview(request_for(""));
    ASSERT_TRUE(response.blocks.has_value());
    EXPECT_TRUE(response.blocks->empty());
    EXPECT_EQ(response.characters, 0U);
}

// Block lines count document lines from 0: "# T" is 0, "para" 2, the list 5 and the rule 8. A
// paragraph spanning two lines stays one block, with the newline kept inside it.
TEST(RenderPreview, CutsTopLevelBlocksWithTheirLines) {
    const auto blocks = blocks_of(request_for("# T\n\npara\nmore\n\n- a\n- b\n\n---\n"));
    ASSERT_EQ(blocks.size(), 4U);
    EXPECT_EQ(blocks[0].line, 0U);
    EXPECT_EQ(blocks[1].line, 2U);
    EXPECT_EQ(blocks[2].line, 5U);
    EXPECT_EQ(blocks[3].line, 8U);
    EXPECT_EQ(blocks[1].html, "<p data-source-line=\"1\">para\nmore</p>\n");
    EXPECT_EQ(blocks[3].html, "<hr />\n");
}

TEST(RenderPreview, ListBlockLinesAreRelativeToTheList) {
    const auto blocks = blocks_of(request_for("intro\n\n- one\n\n  second\n- two\n"));
    ASSERT_EQ(blocks.size(), 2U);
    EXPECT_EQ(blocks[1].line, 2U);
    const std::string &html = blocks[1].html;
    EXPECT_TRUE(html.starts_with("<ul data-source-line=\"1\">")) << html;
    EXPECT_NE(html.find("<p data-source-line=\"1\">one</p>"), std::string::npos) << html;
    EXPECT_NE(html.find("<p data-source-line=\"3\">second</p>"), std::string::npos) << html;
    EXPECT_NE(html.find("<p data-source-line=\"4\">two</p>"), std::string::npos) << html;
}

TEST(RenderPreview, SameSourceGivesSameBlockHtmlAnywhere) {
    const std::string block = "> quote with [link](https://a.example)\n>\n> - item $x$\n";
    const auto alone = blocks_of(request_for(block));
    const auto later = blocks_of(request_for("para\n\n```\ncode\n```\n\n" + block));
    ASSERT_EQ(alone.size(), 1U);
    ASSERT_EQ(later.size(), 3U);
    EXPECT_EQ(later[2].line, 6U);
    EXPECT_EQ(alone[0].html, later[2].html);
}

// The outline cap does not limit rendering: all 201 headings become blocks, while only 200 reach
// the outline.
TEST(RenderPreview, TwoHundredAndFirstHeadingIsRenderedButNotOutlined) {
    std::string text;
    for (int i = 1; i <= 201; ++i) {
        text += "## H" + std::to_string(i) + "\n";
    }
    const PreviewResponse response = render_preview(request_for(text));
    EXPECT_EQ(response.headings.size(), 200U);
    ASSERT_TRUE(response.blocks.has_value());
    ASSERT_EQ(response.blocks->size(), 201U);
    EXPECT_NE(response.blocks->back().html.find(">H201</h2>"), std::string::npos);
}

// Each row pairs the destination written in the Markdown with the request's images map. For mapped
// rows, the src expected is the map's value, not the written source.
struct ImageCase {
    const char *name;
    std::string source;   // as written in the Markdown
    ImageMap images;      // the request's map
    bool shown;           // an <img> rather than the placeholder
    std::string expected; // the src shown
};

void PrintTo(const ImageCase &row, std::ostream *out) {
    *out << row.name;
}

class ResolvesPreviewImages : public ::testing::TestWithParam<ImageCase> {};

// The alt is Fig "1", so both outcomes also check that quotes in alt text become &quot;.
TEST_P(ResolvesPreviewImages, ShownOnlyWhenChecked) {
    const auto &c = GetParam();
    // Inside a sentence, so the picture is no figure and the budget check passes regardless.
    PreviewRequest request = request_for("See ![Fig \"1\"](" + c.source + ")\n");
    request.images = c.images;
    const std::string html = blocks_of(request).at(0).html;
    if (c.shown) {
        EXPECT_EQ(html, "<p data-source-line=\"1\">See <img src=\"" + c.expected +
                            "\" alt=\"Fig &quot;1&quot;\" loading=\"lazy\"></p>\n");
    } else {
        EXPECT_EQ(html, "<p data-source-line=\"1\">See <span class=\"image-placeholder\">[Image "
                        "unavailable: Fig &quot;1&quot; \xe2\x80\x94 check its path or insert a "
                        "PNG/JPEG]</span></p>\n");
    }
}

// Each call builds a fresh data URL from a fixture encoding. Rows compare two separate calls, so
// the encoders must give the same bytes each time. png_as_jpeg labels PNG bytes as jpeg.
std::string png() {
    return testing::data_url("png", testing::encode_png(3, 2));
}
std::string jpeg() {
    return testing::data_url("jpeg", testing::encode_jpeg(3, 2));
}
std::string png_as_jpeg() {
    return testing::data_url("jpeg", testing::encode_png(3, 2));
}

// A map value is shown only if it is a data URL whose declared type matches the bytes. Sources are
// looked up by their percent-encoded form, so <my pic.png> finds the key my%20pic.png. Web
// addresses give the placeholder whether written directly or reached through the map.
INSTANTIATE_TEST_SUITE_P(
    RenderCases, ResolvesPreviewImages,
    ::testing::Values(
        ImageCase{"embedded_png", png(), {}, true, png()},
        ImageCase{"embedded_jpeg", jpeg(), {}, true, jpeg()},
        ImageCase{"mapped_relative", "pics/a.png", {{"pics/a.png", png()}}, true, png()},
        ImageCase{
            "mapped_by_encoded_source", "<my pic.png>", {{"my%20pic.png", jpeg()}}, true, jpeg()},
        ImageCase{"unmapped_relative", "pics/b.png", {{"pics/a.png", png()}}, false, ""},
        ImageCase{"mapped_to_bad_data", "a.png", {{"a.png", png_as_jpeg()}}, false, ""},
        ImageCase{
            "mapped_to_web_address", "a.png", {{"a.png", "https://example.com/a.png"}}, false, ""},
        ImageCase{"embedded_mismatch", png_as_jpeg(), {}, false, ""},
        ImageCase{"web_address", "https://example.com/a.png", {}, false, ""}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(RenderPreview, BadFigurePausesThePreview) {
    // A figure failing the embedded image check fails the document budget: no blocks.
    const PreviewResponse response =
        render_preview(request_for("# T\n\n![f](" + png_as_jpeg() + ")\n"));
    EXPECT_FALSE(response.blocks.has_value());
    EXPECT_EQ(response.headings.size(), 1U);
}

TEST(RenderPreview, EquationsComeFromTheMathMap) {
    PreviewRequest request = request_for("Inline $a+b$ text.\n\n$$\n  c^2 \n$$\n\n$$d$$\n");
    request.math = {{"a+b", {"<svg>inline</svg>", 10, 5}}, {"c^2", {"<svg>display</svg>", 9, 9}}};
    const auto blocks = blocks_of(request);
    ASSERT_EQ(blocks.size(), 3U);
    EXPECT_EQ(blocks[0].html, "<p data-source-line=\"1\">Inline <svg>inline</svg> text.</p>\n");
    EXPECT_EQ(blocks[1].html, "<div class=\"math-display\"><svg>display</svg></div>\n");
    EXPECT_EQ(blocks[1].line, 2U);
    EXPECT_EQ(blocks[2].html, "<span class=\"math-error\" role=\"note\">Formula needs review: "
                              "<code>d</code></span>\n");
}

// The text reuses seven heading names, so heading ids depend on counting earlier duplicates within
// one call. Four threads render the same const request at once, and each answer must equal the
// single-threaded one.
TEST(RenderPreview, ConcurrentCallsGiveTheSameAnswer) {
    std::string text;
    for (int i = 0; i < 200; ++i) {
        text += "# Source page " + std::to_string(i % 7) +
                "\n\nSome *text* with [a link](x) and "
                "![img](y.png) and $m_" +
                std::to_string(i) + "$.\n\n- a\n- b\n\n";
    }
    const PreviewRequest request = request_for(text);
    const PreviewResponse expected = render_preview(request);
    std::vector<PreviewResponse> answers(4);
    std::vector<std::thread> threads;
    for (auto &answer : answers) {
        threads.emplace_back([&request, &answer] { answer = render_preview(request); });
    }
    for (auto &thread : threads) {
        thread.join();
    }
    for (const auto &answer : answers) {
        EXPECT_EQ(answer.blocks, expected.blocks);
        EXPECT_EQ(answer.headings, expected.headings);
    }
}

TEST(RenderPreview, SurvivesArbitraryBytes) {
    // Deterministic noise biased towards Markdown punctuation, invalid UTF-8 included.
    const std::string alphabet = "#*_`[]()!<>|-=~$\\ \n\t:/.\x80\xc3\xa9\xf0\x9f\x98\x80\xff";
    // state is a 32-bit linear congruential generator that wraps mod 2^32 through unsigned
    // overflow. Shifting right by 8 drops its low bits, which repeat with short periods. Lengths
    // run from 1 to 700; for example, round 60 gives 1 + 780 % 700 = 81. Such short inputs stay
    // within the budget, so blocks are always expected.
    std::uint32_t state = 99;
    for (int round = 0; round < 200; ++round) {
        std::string text;
        const std::size_t length = 1 + round * 13 % 700;
        for (std::size_t i = 0; i < length; ++i) {
            state = state * 1664525U + 1013904223U;
            text += alphabet[(state >> 8) % alphabet.size()];
        }
        const PreviewResponse response = render_preview(request_for(text));
        EXPECT_LE(response.headings.size(), kMaxOutlineHeadings);
        EXPECT_LE(response.characters, text.size() * 2);
        ASSERT_TRUE(response.blocks.has_value());
    }
}

struct TypesetCase {
    const char *name;
    std::string text;
    bool preview;
    // What the typesetter does: answer a map, answer nothing, or throw.
    enum class Behaviour { Answers, Declines, Throws } behaviour;
    int expected_calls;
    const char *expected_html; // the first block's html, or nullptr when no blocks
};

void PrintTo(const TypesetCase &row, std::ostream *out) {
    *out << row.name;
}

class TypesetsEquations : public ::testing::TestWithParam<TypesetCase> {};

// The typesetter is called once, with the rendered tokens, only when preview is on, the text fits
// the budget and it holds math; plain x gets no call. Its map takes the place of request.math.
// Declining or throwing keeps request.math, and the render still succeeds.
TEST_P(TypesetsEquations, OnlyWhenWantedAndWithinBudget) {
    const auto &c = GetParam();
    PreviewRequest request = request_for(c.text);
    request.preview = c.preview;
    request.math = {{"x", {"<svg>given</svg>", 1, 1}}};
    int calls = 0;
    PreviewOptions options;
    options.typeset_equations =
        [&](std::span<const markdown::Token> tokens) -> std::optional<MathMap> {
        ++calls;
        EXPECT_FALSE(tokens.empty());
        if (c.behaviour == TypesetCase::Behaviour::Throws) {
            throw std::runtime_error("typesetter failed");
        }
        if (c.behaviour == TypesetCase::Behaviour::Declines) {
            return std::nullopt;
        }
        return MathMap{{"x", {"<svg>typeset</svg>", 1, 1}}};
    };
    const auto rendered = render_preview(request, options);
    ASSERT_TRUE(rendered.has_value());
    const PreviewResponse &response = *rendered;
    EXPECT_EQ(calls, c.expected_calls);
    if (c.expected_html == nullptr) {
        EXPECT_FALSE(response.blocks.has_value());
        return;
    }
    ASSERT_TRUE(response.blocks.has_value());
    ASSERT_FALSE(response.blocks->empty());
    EXPECT_EQ(response.blocks->front().html, c.expected_html);
}

using Behaviour = TypesetCase::Behaviour;

INSTANTIATE_TEST_SUITE_P(
    RenderCases, TypesetsEquations,
    ::testing::Values(
        TypesetCase{"typeset_map_replaces_request_map", "$x$\n", true, Behaviour::Answers, 1,
                    "<p data-source-line=\"1\"><svg>typeset</svg></p>\n"},
        TypesetCase{"declined_keeps_request_map", "$x$\n", true, Behaviour::Declines, 1,
                    "<p data-source-line=\"1\"><svg>given</svg></p>\n"},
        TypesetCase{"throwing_keeps_request_map", "$x$\n", true, Behaviour::Throws, 1,
                    "<p data-source-line=\"1\"><svg>given</svg></p>\n"},
        TypesetCase{"no_dollar_no_call", "x\n", true, Behaviour::Answers, 0,
                    "<p data-source-line=\"1\">x</p>\n"},
        TypesetCase{"source_mode_no_call", "$x$\n", false, Behaviour::Answers, 0, nullptr},
        TypesetCase{"over_budget_no_call", "$x$\n" + std::string(1'048'576, 'a'), true,
                    Behaviour::Answers, 0, nullptr}),
    [](const auto &row) { return std::string(row.param.name); });

struct ImageHookCase {
    const char *name;
    std::string text;
    bool preview;
    bool fails;
    int expected_calls;
    const char *expected_html; // the first block's html; nullptr when no blocks or a failure
};

void PrintTo(const ImageHookCase &row, std::ostream *out) {
    *out << row.name;
}

class ResolvesImagesFromTheRenderedTokens : public ::testing::TestWithParam<ImageHookCase> {};

// The image hook gets the same token tree the blocks are built from, with images as children of
// block tokens. It is called once, only when preview is on, the text fits the budget and an image
// is present. Its Error becomes the render's error, and typesetting is then skipped.
TEST_P(ResolvesImagesFromTheRenderedTokens, OnceAndOnlyWhenBlocksAreWanted) {
    const auto &c = GetParam();
    PreviewRequest request = request_for(c.text);
    request.preview = c.preview;
    int calls = 0;
    int typeset_calls = 0;
    PreviewOptions options;
    options.resolve_images =
        [&](std::span<const markdown::Token> tokens) -> std::expected<ImageMap, Error> {
        ++calls;
        if (c.fails) {
            return std::unexpected(Error{"Images failed."});
        }
        // The hook sees the tokens the blocks come from: the image is there, parsed.
        bool has_image = false;
        for (const markdown::Token &token : tokens) {
            for (const markdown::Token &child : token.children) {
                has_image = has_image || child.kind == markdown::TokenKind::Image;
            }
        }
        EXPECT_TRUE(has_image);
        // The returned value is a data URL that is not an image, so resolved_map_is_used expects a
        // placeholder: a hook's map passes the same header check as the request's.
        return ImageMap{{"a.png", "data:text/plain,not-an-image"}};
    };
    options.typeset_equations = [&](std::span<const markdown::Token>) -> std::optional<MathMap> {
        ++typeset_calls;
        return std::nullopt;
    };
    const auto rendered = render_preview(request, options);
    EXPECT_EQ(calls, c.expected_calls);
    if (c.fails) {
        ASSERT_FALSE(rendered.has_value());
        EXPECT_EQ(rendered.error().message, "Images failed.");
        // A failed request typesets nothing.
        EXPECT_EQ(typeset_calls, 0);
        return;
    }
    ASSERT_TRUE(rendered.has_value());
    if (c.expected_html == nullptr) {
        EXPECT_FALSE(rendered->blocks.has_value());
        return;
    }
    ASSERT_TRUE(rendered->blocks.has_value());
    EXPECT_EQ(rendered->blocks->front().html, c.expected_html);
}

INSTANTIATE_TEST_SUITE_P(
    RenderCases, ResolvesImagesFromTheRenderedTokens,
    ::testing::Values(
        ImageHookCase{"resolved_map_is_used", "![a](a.png) $x$\n", true, false, 1,
                      "<p data-source-line=\"1\"><span class=\"image-placeholder\">[Image "
                      "unavailable: a \u2014 check its path or insert a PNG/JPEG]</span> <span "
                      "class=\"math-error\" role=\"note\">Formula needs review: "
                      "<code>x</code></span></p>\n"},
        ImageHookCase{"a_failure_fails_the_render", "![a](a.png)\n", true, true, 1, nullptr},
        ImageHookCase{"no_image_no_call", "just text\n", true, false, 0,
                      "<p data-source-line=\"1\">just text</p>\n"},
        ImageHookCase{"source_mode_no_call", "![a](a.png)\n", false, false, 0, nullptr},
        ImageHookCase{"over_budget_no_call", "![a](a.png)\n" + std::string(1'048'576, 'a'), true,
                      false, 0, nullptr}),
    [](const auto &row) { return std::string(row.param.name); });

struct MathCase {
    const char *name;
    const char *markdown;
    const char *expected_html;
};

void PrintTo(const MathCase &row, std::ostream *out) {
    *out << row.name;
}

class RendersMathEdges : public ::testing::TestWithParam<MathCase> {};

// The second map key is what "$$$" then "y" yields: the third dollar joins the formula, so the
// content is "$", a newline and "y".
TEST_P(RendersMathEdges, Html) {
    PreviewRequest request = request_for(GetParam().markdown);
    request.math = {{"x^2", {"<svg>x2</svg>", 1, 1}}, {"$\ny", {"<svg>dy</svg>", 1, 1}}};
    std::string html;
    for (const auto &block : blocks_of(request)) {
        html += block.html;
    }
    EXPECT_EQ(html, GetParam().expected_html);
}

// A lone $$ with no closer stays paragraph text. A space just inside single dollars, or a digit
// right after the closer, leaves the dollars as text. An escaped dollar loses its backslash and
// opens nothing.
INSTANTIATE_TEST_SUITE_P(
    RenderCases, RendersMathEdges,
    ::testing::Values(
        MathCase{"one_line_display", "$$x^2$$\n",
                 "<div class=\"math-display\"><svg>x2</svg></div>\n"},
        MathCase{"triple_dollar_opens_display", "$$$\ny\n$$\n",
                 "<div class=\"math-display\"><svg>dy</svg></div>\n"},
        MathCase{"lone_double_dollar_is_paragraph", "$$\ntext\n",
                 "<p data-source-line=\"1\">$$\ntext</p>\n"},
        MathCase{"space_inside_markers_is_text", "$ x$ and $x $\n",
                 "<p data-source-line=\"1\">$ x$ and $x $</p>\n"},
        MathCase{"digit_after_close_is_text", "$a$1\n", "<p data-source-line=\"1\">$a$1</p>\n"},
        MathCase{"escaped_dollar_is_text", "\\$x^2$\n", "<p data-source-line=\"1\">$x^2$</p>\n"},
        MathCase{"inline_from_map", "a $x^2$ b\n",
                 "<p data-source-line=\"1\">a <svg>x2</svg> b</p>\n"}),
    [](const auto &row) { return std::string(row.param.name); });

} // namespace
} // namespace quorvello::render
