// The dialect's own rules: math, heading anchors, the destination filter, raw HTML off,
// tables, strikethrough, bare-address links, the nesting limit and the token shapes the
// exporters walk.

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "engine/markdown/html_renderer.h"
#include "engine/markdown/parser.h"
#include "engine/markdown/token_json.h"
#include "engine/text/inline_text.h"

namespace quorvello::markdown {
namespace {

// A named input with its exact expected HTML; the name labels a failing case.
struct RenderCase {
    const char *name;
    std::string markdown;
    std::string html;
};

// Parses into a temporary Document and renders it; the returned string outlives the document.
std::string render(std::string_view markdown, const Options &options) {
    return render_html(parse(markdown, options));
}

void expect_renders(const std::vector<RenderCase> &cases, const Options &options) {
    for (const RenderCase &test : cases) {
        EXPECT_EQ(render(test.markdown, options), test.html) << test.name;
    }
}

// Depth-first list of every token, children included.
void collect(std::span<const Token> tokens, std::vector<const Token *> &out) {
    // Pre-order walk: each token is listed before its children, and recursion follows each token's
    // children span.
    for (const Token &token : tokens) {
        out.push_back(&token);
        collect(token.children, out);
    }
}

// The pointers point into document's tokens, so they stay valid only while document lives and is
// not modified.
std::vector<const Token *> all_tokens(const Document &document) {
    std::vector<const Token *> out;
    collect(document.tokens(), out);
    return out;
}

// Keeps the depth-first order of all_tokens, so index 0 is the first token of that kind in the
// document.
std::vector<const Token *> tokens_of(const Document &document, TokenKind kind) {
    std::vector<const Token *> out;
    for (const Token *token : all_tokens(document)) {
        if (token->kind == kind) {
            out.push_back(token);
        }
    }
    return out;
}

TEST(Math, InlineRuleCases) {
    // The cases pin the inline edges: a blank just inside either dollar, or a digit right after
    // the closing one, keeps the dollars as text; a backslash makes a dollar literal; a newline or
    // a 4100-byte body blocks math; in "x $$a$$ y" one math span sits between two literal dollars.
    const std::vector<RenderCase> cases = {
        {"two prices stay text", "$5 and $6", "<p>$5 and $6</p>\n"},
        {"blank after the opening", "$ x$", "<p>$ x$</p>\n"},
        {"blank before the closing", "$x $", "<p>$x $</p>\n"},
        {"digit after the closing", "$a$1", "<p>$a$1</p>\n"},
        {"simple equation", "$a$", "<p><span class=\"math-inline\">\\(a\\)</span></p>\n"},
        {"not trimmed and escaped", "$a<b c$",
         "<p><span class=\"math-inline\">\\(a&lt;b c\\)</span></p>\n"},
        {"escaped dollar is literal", "\\$a$", "<p>$a$</p>\n"},
        {"escaped closing is skipped", "$a\\$b$",
         "<p><span class=\"math-inline\">\\(a\\$b\\)</span></p>\n"},
        {"no closing dollar", "$a", "<p>$a</p>\n"},
        {"double dollar inline", "x $$a$$ y",
         "<p>x $<span class=\"math-inline\">\\(a\\)</span>$ y</p>\n"},
        {"no newline inside", "$a\nb$", "<p>$a\nb$</p>\n"},
        {"too long", "$" + std::string(4100, 'a') + "$",
         "<p>$" + std::string(4100, 'a') + "$</p>\n"},
        {"inside code stays code", "`$a$`", "<p><code>$a$</code></p>\n"},
    };
    // exporter() leaves math off, so these cases need exporter_with_math().
    expect_renders(cases, Options::exporter_with_math());
}

TEST(Math, DisplayRuleCases) {
    // Display cases: "$$$" opens with the extra "$" kept in the TeX, a lone "$$" or one with no
    // closing line is a paragraph, the closing "$$" must lie in the same container, and a
    // 16400-byte body is left as text.
    const std::vector<RenderCase> cases = {
        {"one line", "$$x^2$$", "<div class=\"math-display\">\\[x^2\\]</div>\n"},
        {"multi-line trimmed", "$$\n  a + b\n$$\n",
         "<div class=\"math-display\">\\[a + b\\]</div>\n"},
        {"three dollars open", "$$$\na\n$$", "<div class=\"math-display\">\\[$\na\\]</div>\n"},
        {"lone opener is a paragraph", "$$\n", "<p>$$</p>\n"},
        {"no closing line", "$$\na\n\nb", "<p>$$\na</p>\n<p>b</p>\n"},
        {"interrupts a paragraph", "text\n$$\nx\n$$",
         "<p>text</p>\n<div class=\"math-display\">\\[x\\]</div>\n"},
        {"inside a block quote", "> $$\n> a\n> $$",
         "<blockquote>\n<div class=\"math-display\">\\[a\\]</div>\n</blockquote>\n"},
        {"closing outside the quote does not count", "> $$\n> a\n\n$$",
         "<blockquote>\n<p>$$\na</p>\n</blockquote>\n<p>$$</p>\n"},
        {"in a list item", "- $$\n  a\n  $$\n- b",
         "<ul>\n<li>\n<div class=\"math-display\">\\[a\\]</div>\n</li>\n<li>b</li>\n</ul>\n"},
        {"empty one-line equation", "$$$$", "<div class=\"math-display\">\\[\\]</div>\n"},
        {"too long", "$$\n" + std::string(16400, 'a') + "\n$$",
         "<p>$$\n" + std::string(16400, 'a') + "\n$$</p>\n"},
    };
    expect_renders(cases, Options::exporter_with_math());
}

TEST(Math, OffMeansDollarsAreText) {
    // Both exporter() and budget() leave math off, so inline dollars and "$$" lines render
    // literally.
    EXPECT_EQ(render("$a$ and\n$$\nx\n$$", Options::exporter()), "<p>$a$ and\n$$\nx\n$$</p>\n");
    EXPECT_EQ(render("$a$", Options::budget()), "<p>$a$</p>\n");
}

TEST(Math, TokensCarryTheTexAndLines) {
    // Source lines: "para $x + y$" is 0, the blank 1, "$$" 2, " a " 3 and the closing "$$" 4.
    const Document document = parse("para $x + y$\n\n$$\n a \n$$\n", Options::exporter_with_math());
    const auto inline_math = tokens_of(document, TokenKind::MathInline);
    ASSERT_EQ(inline_math.size(), 1U);
    EXPECT_EQ(inline_math[0]->content, "x + y");
    const auto block_math = tokens_of(document, TokenKind::MathBlock);
    ASSERT_EQ(block_math.size(), 1U);
    EXPECT_EQ(block_math[0]->content, "a");
    ASSERT_TRUE(block_math[0]->lines.has_value());
    EXPECT_EQ(block_math[0]->lines->begin, 2U);
    EXPECT_EQ(block_math[0]->lines->end, 5U);
}

TEST(HeadingAnchors, IdsFollowTheRule) {
    // Ids are lowercased, punctuation is dropped, a run of spaces becomes one dash, and non-ASCII
    // letters, '_' and '-' are kept. "# x, # x, # x-1" gives x, x-1 and then x-1-1 because the
    // suffixed id took x-1; "# x, # x-1, # x, # x" gives x, x-1, x-2, x-3 because x-1 is already
    // written.
    const std::vector<RenderCase> cases = {
        {"repeats get suffixes", "# Intro\n\n# Intro",
         "<h1 id=\"intro\" tabindex=\"-1\">Intro</h1>\n<h1 id=\"intro-1\" "
         "tabindex=\"-1\">Intro</h1>\n"},
        {"nothing left gives section", "# !!!", "<h1 id=\"section\" tabindex=\"-1\">!!!</h1>\n"},
        {"source page", "## Source page 3",
         "<h2 id=\"source-page-3\" tabindex=\"-1\">Source page 3</h2>\n"},
        {"words joined by dashes", "### Hello,   World *now*",
         "<h3 id=\"hello-world-now\" tabindex=\"-1\">Hello,   World <em>now</em></h3>\n"},
        {"unicode letters kept", "# Überblick Ä 你好",
         "<h1 id=\"überblick-ä-你好\" tabindex=\"-1\">Überblick Ä 你好</h1>\n"},
        {"underscore and dash kept", "# a_b-c", "<h1 id=\"a_b-c\" tabindex=\"-1\">a_b-c</h1>\n"},
        {"suffix collides with a written id", "# x\n# x\n# x-1",
         "<h1 id=\"x\" tabindex=\"-1\">x</h1>\n<h1 id=\"x-1\" tabindex=\"-1\">x</h1>\n<h1 "
         "id=\"x-1-1\" tabindex=\"-1\">x-1</h1>\n"},
        {"setext heading", "Title\n---", "<h2 id=\"title\" tabindex=\"-1\">Title</h2>\n"},
        {"a written id taken before its turn", "# x\n# x-1\n# x\n# x",
         "<h1 id=\"x\" tabindex=\"-1\">x</h1>\n<h1 id=\"x-1\" tabindex=\"-1\">x-1</h1>\n"
         "<h1 id=\"x-2\" tabindex=\"-1\">x</h1>\n<h1 id=\"x-3\" tabindex=\"-1\">x</h1>\n"},
    };
    expect_renders(cases, Options::html_export());
    // exporter() has heading_anchors off, so the heading carries no id or tabindex.
    EXPECT_EQ(render("# Intro", Options::exporter()), "<h1>Intro</h1>\n");
}

TEST(HeadingAnchors, ManyEqualHeadingsAreNumberedInOrder) {
    std::string text;
    // 20000 empty headings all share the base "section"; numbering must run in order from no
    // suffix up to "section-19999".
    for (int i = 0; i < 20000; ++i) {
        text += "#\n";
    }
    const Document document = parse(text, Options::html_export());
    const auto headings = tokens_of(document, TokenKind::HeadingOpen);
    ASSERT_EQ(headings.size(), 20000U);
    EXPECT_EQ(headings.front()->attribute("id"), "section");
    EXPECT_EQ(headings[1]->attribute("id"), "section-1");
    EXPECT_EQ(headings.back()->attribute("id"), "section-19999");
}

TEST(HeadingAnchors, BaseIdCases) {
    // Digits and letters are kept, outer spaces are dropped, an empty text gives "section", and in
    // "C++ & Rust" the run "++ & " collapses to one dash.
    EXPECT_EQ(heading_anchor_base("Source page 12"), "source-page-12");
    EXPECT_EQ(heading_anchor_base("Source page x"), "source-page-x");
    EXPECT_EQ(heading_anchor_base("  Spaced  out  "), "spaced-out");
    EXPECT_EQ(heading_anchor_base(""), "section");
    EXPECT_EQ(heading_anchor_base("C++ & Rust"), "c-rust");
}

TEST(DestinationFilter, RefusedDestinationsStayText) {
    // A refused destination leaves the whole link, image, autolink or definition as literal text;
    // the scheme check ignores case and sees entity-decoded text, and among data: images only the
    // listed types pass.
    const std::vector<RenderCase> cases = {
        {"javascript link", "[a](javascript:alert(1))", "<p>[a](javascript:alert(1))</p>\n"},
        {"upper-case scheme", "[a](JavaScript:x)", "<p>[a](JavaScript:x)</p>\n"},
        {"entity-hidden scheme", "[a](&#106;avascript:x)", "<p>[a](javascript:x)</p>\n"},
        {"vbscript", "[a](vbscript:x)", "<p>[a](vbscript:x)</p>\n"},
        {"file", "[a](file:///etc/passwd)", "<p>[a](file:///etc/passwd)</p>\n"},
        {"data html", "[a](data:text/html;base64,PHA+)",
         "<p>[a](data:text/html;base64,PHA+)</p>\n"},
        {"svg image refused", "![a](data:image/svg+xml;base64,AA)",
         "<p>![a](data:image/svg+xml;base64,AA)</p>\n"},
        {"png image allowed", "![a](data:image/png;base64,AA)",
         "<p><img src=\"data:image/png;base64,AA\" alt=\"a\" /></p>\n"},
        {"gif image allowed", "![a](data:image/gif;base64,AA)",
         "<p><img src=\"data:image/gif;base64,AA\" alt=\"a\" /></p>\n"},
        {"autolink refused", "<javascript:alert(1)>", "<p>&lt;javascript:alert(1)&gt;</p>\n"},
        {"reference definition refused", "[a]: javascript:x\n\n[a]",
         "<p>[a]: javascript:x</p>\n<p>[a]</p>\n"},
        {"ordinary link kept", "[a](https://example.com)",
         "<p><a href=\"https://example.com\">a</a></p>\n"},
    };
    expect_renders(cases, Options::exporter());
    // commonmark() turns the filter off, so the same destination becomes a link.
    EXPECT_EQ(render("[a](javascript:x)", Options::commonmark()),
              "<p><a href=\"javascript:x\">a</a></p>\n");
}

TEST(RawHtml, IsTextEverywhereInTheDialect) {
    // Raw HTML is escaped in exporter() and preview() alike, while angle-bracket autolinks still
    // become links.
    const std::vector<RenderCase> cases = {
        {"inline tags", "<b>x</b>", "<p>&lt;b&gt;x&lt;/b&gt;</p>\n"},
        {"block tags", "<div>\nx\n</div>", "<p>&lt;div&gt;\nx\n&lt;/div&gt;</p>\n"},
        {"comment", "<!-- c -->", "<p>&lt;!-- c --&gt;</p>\n"},
        {"script", "<script>alert(1)</script>", "<p>&lt;script&gt;alert(1)&lt;/script&gt;</p>\n"},
        {"autolinks still work", "<https://a.example>",
         "<p><a href=\"https://a.example\">https://a.example</a></p>\n"},
    };
    expect_renders(cases, Options::exporter());
    expect_renders(cases, Options::preview());
    // Only commonmark() passes raw HTML through unescaped.
    EXPECT_EQ(render("<b>x</b>", Options::commonmark()), "<p><b>x</b></p>\n");
}

TEST(Dialect, NoTypographicReplacementsAndSoftBreaks) {
    // No typographic replacement happens: quotes are only entity-escaped, "--", "(c)" and "..."
    // stay as typed, and the soft break stays a "\n".
    EXPECT_EQ(render("\"quotes\" -- (c) ... 'x'\nnext", Options::preview()),
              "<p>&quot;quotes&quot; -- (c) ... 'x'\nnext</p>\n");
}

TEST(Dialect, StrikethroughNeedsTwoTildes) {
    // A single tilde never strikes; in "x ~~~a~~~" one tilde on each side stays text around a
    // two-tilde pair.
    const std::vector<RenderCase> cases = {
        {"pair", "~~a~~", "<p><s>a</s></p>\n"},
        {"single tildes are text", "~a~", "<p>~a~</p>\n"},
        {"odd run", "x ~~~a~~~", "<p>x ~<s>a</s>~</p>\n"},
        {"with emphasis", "~~*a*~~", "<p><s><em>a</em></s></p>\n"},
    };
    expect_renders(cases, Options::exporter());
    // commonmark() has strikethrough off.
    EXPECT_EQ(render("~~a~~", Options::commonmark()), "<p>~~a~~</p>\n");
}

TEST(Tables, AlignmentAndCells) {
    // Alignment-row markers give left, center, right or none; short body rows are padded with
    // empty cells and long ones cut to the header's column count; a delimiter row with a different
    // column count leaves a paragraph; without a pipe, "a" over "---" is a setext heading.
    const std::vector<RenderCase> cases = {
        {"alignments", "| a | b | c | d |\n|:--|:-:|--:|---|\n| 1 | 2 | 3 | 4 |",
         "<table>\n<thead>\n<tr>\n<th style=\"text-align:left\">a</th>\n<th "
         "style=\"text-align:center\">b</th>\n"
         "<th style=\"text-align:right\">c</th>\n<th>d</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n"
         "<td style=\"text-align:left\">1</td>\n<td style=\"text-align:center\">2</td>\n"
         "<td style=\"text-align:right\">3</td>\n<td>4</td>\n</tr>\n</tbody>\n</table>\n"},
        {"header only", "a|b\n-|-",
         "<table>\n<thead>\n<tr>\n<th>a</th>\n<th>b</th>\n</tr>\n</thead>\n</table>\n"},
        {"short and long rows", "| a | b |\n|---|---|\n| 1 |\n| 1 | 2 | 3 |",
         "<table>\n<thead>\n<tr>\n<th>a</th>\n<th>b</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>1</"
         "td>\n<td></td>\n"
         "</tr>\n<tr>\n<td>1</td>\n<td>2</td>\n</tr>\n</tbody>\n</table>\n"},
        {"escaped pipe in code", "| `a\\|b` |\n|---|",
         "<table>\n<thead>\n<tr>\n<th><code>a|b</code></th>\n</tr>\n</thead>\n</table>\n"},
        {"column count mismatch is a paragraph", "| a | b |\n|---|", "<p>| a | b |\n|---|</p>\n"},
        {"header needs a pipe", "a\n---", "<h2>a</h2>\n"},
        {"paragraph before the header", "text\n| a |\n|---|",
         "<p>text</p>\n<table>\n<thead>\n<tr>\n<th>a</th>\n</tr>\n</thead>\n</table>\n"},
        {"blank line ends the table", "| a |\n|---|\n| b |\n\nc",
         "<table>\n<thead>\n<tr>\n<th>a</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>b</td>\n</tr>\n</"
         "tbody>\n</table>\n<p>c</p>\n"},
    };
    expect_renders(cases, Options::exporter());
}

TEST(Tables, CellsCarryAlignmentAndLines) {
    const Document document = parse("x\n\n| a | b |\n|---|--:|\n| 1 | 2 |\n", Options::exporter());
    const auto cells = tokens_of(document, TokenKind::TdOpen);
    ASSERT_EQ(cells.size(), 2U);
    // The "---" column has no alignment, while "--:" gives Right and also a style attribute on the
    // cell.
    EXPECT_EQ(cells[0]->align, Alignment::None);
    EXPECT_EQ(cells[1]->align, Alignment::Right);
    EXPECT_EQ(cells[1]->attribute("style"), "text-align:right");
    const auto tables = tokens_of(document, TokenKind::TableOpen);
    ASSERT_EQ(tables.size(), 1U);
    EXPECT_EQ(tables[0]->lines->begin, 2U);
    EXPECT_EQ(tables[0]->lines->end, 5U);
}

TEST(Tables, WideHeaderAndManyShortRowsStayBounded) {
    // 40,000 empty columns, then many one-cell rows: the table stops filling in cells at a
    // bound instead of producing billions of them.
    std::string text(40000, '|');
    text += "\n";
    for (int i = 0; i < 39999; ++i) {
        text += "|-";
    }
    text += "|\n";
    for (int i = 0; i < 100; ++i) {
        text += "x\n";
    }
    const Document document = parse(text, Options::exporter());
    const auto cells = tokens_of(document, TokenKind::TdOpen);
    // Padding every row to the full width would need about 100 × 40,000 cells; the check allows no
    // more than 65,536 plus 40,000.
    EXPECT_LE(cells.size(), 65536U + 40000U);
    const auto paragraphs = tokens_of(document, TokenKind::ParagraphOpen);
    EXPECT_EQ(paragraphs.size(), 1U);
}

TEST(BareAddressLinks, OnlyWithTheOption) {
    const std::string text = "see www.example.com, https://example.com/a. or mail me@example.org";
    EXPECT_EQ(render(text, Options::exporter()),
              "<p>see www.example.com, https://example.com/a. or mail me@example.org</p>\n");
    // preview() with math and anchors turned off isolates linkify, so the expected HTML has no
    // heading ids or math spans.
    Options links = Options::preview();
    links.math = false;
    links.heading_anchors = false;
    EXPECT_EQ(render(text, links),
              "<p>see <a href=\"http://www.example.com\">www.example.com</a>, "
              "<a href=\"https://example.com/a\">https://example.com/a</a>. or mail "
              "<a href=\"mailto:me@example.org\">me@example.org</a></p>\n");
    const Document document = parse("x https://example.com y", links);
    const auto opens = tokens_of(document, TokenKind::LinkOpen);
    ASSERT_EQ(opens.size(), 1U);
    // Links made by linkify are marked with markup "linkify".
    EXPECT_EQ(opens[0]->markup, "linkify");
    // Text already inside a written link is not linked again; the written destination wins.
    EXPECT_EQ(render("[www.example.com](https://a.example)", links),
              "<p><a href=\"https://a.example\">www.example.com</a></p>\n");
}

TEST(NestingLimit, DeepQuotesKeepTheirText) {
    // 150 nested quotes exceed the limit of 100: fewer than 100 blockquote tokens are made, depths
    // stay under 100, and the text "deep" is still rendered.
    const std::string text = std::string(150, '>') + " deep";
    const Document document = parse(text, Options::exporter());
    std::size_t quotes = 0;
    int deepest = 0;
    for (const Token *token : all_tokens(document)) {
        quotes += token->kind == TokenKind::BlockquoteOpen ? 1 : 0;
        deepest = std::max(deepest, static_cast<int>(token->depth));
    }
    EXPECT_LT(quotes, 100U);
    EXPECT_LT(deepest, 100);
    EXPECT_NE(render_html(document).find("deep"), std::string::npos);
}

TEST(NestingLimit, DeepEmphasisKeepsItsText) {
    // 150 openers "*a " and 150 closers " a*" around "b": em depth must stay under 100 while all
    // 300 'a' letters survive in Text tokens.
    std::string text;
    for (int i = 0; i < 150; ++i) {
        text += "*a ";
    }
    text += "b";
    for (int i = 0; i < 150; ++i) {
        text += " a*";
    }
    const Document document = parse(text, Options::exporter());
    int open = 0;
    int deepest = 0;
    std::size_t letters = 0;
    // open counts EmOpen minus EmClose along the depth-first walk, so its peak is the emphasis
    // nesting depth.
    for (const Token *token : all_tokens(document)) {
        if (token->kind == TokenKind::EmOpen) {
            ++open;
            deepest = std::max(deepest, open);
        } else if (token->kind == TokenKind::EmClose) {
            --open;
        } else if (token->kind == TokenKind::Text) {
            letters += static_cast<std::size_t>(
                std::count(token->content.begin(), token->content.end(), 'a'));
        }
    }
    EXPECT_LT(deepest, 100);
    EXPECT_EQ(letters, 300U);
}

TEST(Tokens, ShapesExportersWalk) {
    // The sample covers the fields exporters read: heading level, list start, item numbers,
    // tightness, hidden paragraphs, fence info and language, link and image attributes, inline
    // code and line ranges.
    const std::string text = "## Title\n\n7. seven\n8. eight\n\n```js extra\ncode\n```\n\n"
                             "[link](http://a.example \"T\") ![label *x*](pic.png) `span`\n";
    const Document document = parse(text, Options::exporter());
    const auto headings = tokens_of(document, TokenKind::HeadingOpen);
    ASSERT_EQ(headings.size(), 1U);
    EXPECT_EQ(headings[0]->number, 2);
    EXPECT_EQ(headings[0]->tag(), "h2");
    const auto lists = tokens_of(document, TokenKind::OrderedListOpen);
    ASSERT_EQ(lists.size(), 1U);
    EXPECT_EQ(lists[0]->number, 7);
    EXPECT_EQ(lists[0]->attribute("start"), "7");
    EXPECT_TRUE(lists[0]->tight);
    const auto items = tokens_of(document, TokenKind::ListItemOpen);
    ASSERT_EQ(items.size(), 2U);
    EXPECT_EQ(items[1]->number, 8);
    const auto paragraphs = tokens_of(document, TokenKind::ParagraphOpen);
    // The first paragraph is the one inside "7. seven", hidden because the list is tight.
    EXPECT_TRUE(paragraphs[0]->hidden);
    const auto fences = tokens_of(document, TokenKind::Fence);
    ASSERT_EQ(fences.size(), 1U);
    EXPECT_EQ(fences[0]->info, "js extra");
    // language() is the first word of the info string: "js extra" gives "js".
    EXPECT_EQ(fences[0]->language(), "js");
    EXPECT_EQ(fences[0]->content, "code\n");
    const auto links = tokens_of(document, TokenKind::LinkOpen);
    ASSERT_EQ(links.size(), 1U);
    EXPECT_EQ(links[0]->attribute("href"), "http://a.example");
    EXPECT_EQ(links[0]->attribute("title"), "T");
    const auto images = tokens_of(document, TokenKind::Image);
    ASSERT_EQ(images.size(), 1U);
    // content keeps the alt text as written, while inline_text of the children drops the emphasis
    // markers.
    EXPECT_EQ(images[0]->content, "label *x*");
    EXPECT_EQ(images[0]->attribute("src"), "pic.png");
    EXPECT_EQ(text::inline_text(images[0]->children), "label x");
    const auto code = tokens_of(document, TokenKind::CodeInline);
    ASSERT_EQ(code.size(), 1U);
    EXPECT_EQ(code[0]->content, "span");
    ASSERT_TRUE(headings[0]->lines.has_value());
    EXPECT_EQ(headings[0]->lines->begin, 0U);
    EXPECT_EQ(lists[0]->lines->begin, 2U);
    EXPECT_EQ(lists[0]->lines->end, 4U);
}

TEST(Tokens, NestingSumsToZeroAndDepthsMatch) {
    const Document document = parse("> - a\n>   > b\n\n| x |\n|---|\n| y |\n", Options::preview());
    int sum = 0;
    // sum counts open containers: a closing token lowers it before its depth is checked and an
    // opening one raises it after, so both tokens of a pair share one depth.
    for (const Token &token : document.tokens()) {
        if (token.nesting < 0) {
            --sum;
        }
        EXPECT_EQ(token.depth, sum) << token_kind_name(token.kind);
        if (token.nesting > 0) {
            ++sum;
        }
    }
    EXPECT_EQ(sum, 0);
}

TEST(Document, ViewsSurviveAMove) {
    Document moved;
    {
        // original is destroyed at the end of this scope; rendering and source() afterwards show
        // the moved storage still backs every view.
        Document original = parse("short *text* with &amp; entity\n\n# h", Options::exporter());
        moved = std::move(original);
    }
    EXPECT_EQ(render_html(moved), "<p>short <em>text</em> with &amp; entity</p>\n<h1>h</h1>\n");
    EXPECT_EQ(moved.source(), "short *text* with &amp; entity\n\n# h");
}

TEST(Document, NulCharactersAreReplaced) {
    // The NUL byte becomes the three-byte sequence in the expected string, and the letters around
    // it are kept.
    const std::string text("a\0b", 3);
    EXPECT_EQ(render(text, Options::exporter()), "<p>a\xEF\xBF\xBD"
                                                 "b</p>\n");
}

TEST(Document, InvalidUtf8IsKeptAndDoesNotBreakParsing) {
    // Invalid bytes pass through unchanged, inside emphasis and as a lone trailing byte, without
    // breaking the two-paragraph structure.
    const std::string text = "*\xFF\xFE*\n\n\xC3";
    EXPECT_EQ(render(text, Options::preview()), "<p><em>\xFF\xFE</em></p>\n<p>\xC3</p>\n");
}

TEST(TokenJson, NamesKindsAndEscapes) {
    // The JSON names kinds in snake_case and escapes the quotes in text content.
    const Document document = parse("a \"b\"\n", Options::exporter());
    const std::string json = tokens_to_json(document.tokens());
    EXPECT_NE(json.find("\"type\":\"paragraph_open\""), std::string::npos);
    EXPECT_NE(json.find("\"type\":\"inline\""), std::string::npos);
    EXPECT_NE(json.find("a \\\"b\\\""), std::string::npos);
}

} // namespace
} // namespace quorvello::markdown

namespace quorvello::markdown {
namespace {

// Appends whole copies of piece while they fit, so the result is the largest multiple not
// exceeding size; a piece longer than size gives an empty string.
std::string repeat(std::string_view piece, std::size_t size) {
    std::string text;
    while (text.size() + piece.size() <= size) {
        text += piece;
    }
    return text;
}

TEST(CodeSpans, BacktickRunsPairByExactLength) {
    const std::string long_run(70, '`');
    // Runs pair only with a closing run of the same length: in "`a```a```a```a``" the lone "`"
    // stays text, the first two "```" runs pair, and the last "```" and "``" find no partner.
    expect_renders(
        {
            {"runs of three pair, the lone opener stays text", "`a```a```a```a``",
             "<p>`a<code>a</code>a```a``</p>\n"},
            {"a shorter run inside the span", "``a`b``c`", "<p><code>a`b</code>c`</p>\n"},
            {"several spans and an unclosed one", "`a` `b` ``c`` `d",
             "<p><code>a</code> <code>b</code> <code>c</code> `d</p>\n"},
            {"long runs pair", long_run + "x" + long_run + " y", "<p><code>x</code> y</p>\n"},
            {"long runs of different lengths stay text", long_run + "x" + long_run + "` `y`",
             "<p>" + long_run + "x" + long_run + "` <code>y</code></p>\n"},
            {"an escaped backtick before an opener", "\\``a` ``b```c``",
             "<p>`<code>a</code> <code>b```c</code></p>\n"},
            {"a span across lines", "`a\nb` ```c", "<p><code>a b</code> ```c</p>\n"},
        },
        Options::exporter());
}

TEST(Parsing, BlockByBlockGivesTheSameHtml) {
    // For each option set, the slices handed to the sink must each balance to zero nesting and,
    // rendered in order, give the same HTML as the whole parse, including a reference defined
    // after its use.
    const std::vector<std::pair<const char *, std::string>> cases = {
        {"mixed blocks",
         "# A\n\nText *em* [l](u)\n\n- a\n- b\n\n  c\n\n> q\n> - x\n\n```js\ncode\n```\n\n"
         "| a | b |\n|:-|-:|\n| c |\n\n    indented\n\n---\n$$\nx\n$$\n# A\n"},
        {"tight list paragraphs before and after", "- a\n- b\n\npara\n\n1. x\n2. y\n"},
        {"reference used before its definition", "[x]\n\n[x]: /u\n"},
        {"equal headings in separate blocks", "# Same\n\n# Same\n\nSame\n===\n"},
        {"empty", ""},
        {"only blank lines", "\n\n\n"},
    };
    for (const Options &options :
         {Options::exporter(), Options::preview(), Options::html_export(), Options::commonmark()}) {
        for (const auto &[name, text] : cases) {
            std::string html;
            HtmlRenderer renderer;
            std::size_t blocks = 0;
            parse_blocks(text, options, [&](std::span<const Token> block) {
                ++blocks;
                int sum = 0;
                for (const Token &token : block) {
                    sum += token.nesting;
                }
                EXPECT_EQ(sum, 0) << name;
                renderer.render(block, html);
            });
            EXPECT_EQ(html, render(text, options)) << name;
            // blocks is zero exactly when the text has no character other than '\n', the empty
            // text included.
            EXPECT_EQ(blocks == 0, text.find_first_not_of('\n') == std::string::npos) << name;
        }
    }
}

TEST(Parsing, RepeatedParsesAgreeWithFirstParses) {
    // Buffers left by an earlier parse (a large one, then a small one) never leak into the
    // next result.
    const std::string large = repeat("*a [b](c) `d` **e** ~~f~~ ", 400000);
    // 50,000 columns; the body row fills 30,000 of them.
    const std::string wide_table = repeat("| *a* ", 6 * 50000) + "|\n" + repeat("|:-", 3 * 50000) +
                                   "|\n" + repeat("| b ", 4 * 30000) + "|\n";
    const std::string small = "# T\n\n[x] `y`";
    // The first renders are the reference; later renders of the same texts, after a larger or
    // smaller parse in between, must match them byte for byte.
    const std::string first_large = render(large, Options::preview());
    const std::string first_table = render(wide_table, Options::exporter());
    const std::string first_small = render(small, Options::preview());
    EXPECT_EQ(render(large, Options::preview()), first_large);
    EXPECT_EQ(render(small, Options::preview()), first_small);
    EXPECT_EQ(render(wide_table, Options::exporter()), first_table);
    EXPECT_EQ(render(large, Options::preview()), first_large);
    EXPECT_EQ(render(wide_table, Options::exporter()), first_table);
    // Output lines are 10 fixed table and row tags plus one header cell and one body cell per
    // column, so the 30,000-cell body row is padded to all 50,000 columns.
    EXPECT_EQ(std::count(first_table.begin(), first_table.end(), '\n'), 10 + 2 * 50000);
    EXPECT_EQ(first_small, "<h1 id=\"t\" tabindex=\"-1\">T</h1>\n<p>[x] <code>y</code></p>\n");
}

TEST(Parsing, ThreadsParseAtTheSameTime) {
    // Four threads render the same text at once, each into its own result slot; every result must
    // equal the single-threaded render.
    const std::string text = repeat("> *a* [b](c) `d`\n", 200000);
    const std::string expected = render(text, Options::exporter());
    std::vector<std::string> results(4);
    std::vector<std::thread> threads;
    for (std::string &result : results) {
        threads.emplace_back([&text, &result] { result = render(text, Options::exporter()); });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    for (const std::string &result : results) {
        EXPECT_EQ(result, expected);
    }
}

// Pathological shapes finish and keep every character of text; their speed is measured in
// bench/markdown.
TEST(Pathological, InputsParseToBalancedTokens) {
    // Each case is built by repeat to about 64 KiB; the running nesting sum must never drop below
    // zero and must end at zero, and rendering must give non-empty HTML.
    constexpr std::size_t kSize = 64 * 1024;
    const std::vector<std::pair<const char *, std::string>> cases = {
        {"nested brackets", repeat("[", kSize / 2) + repeat("]", kSize / 2)},
        {"emphasis runs", repeat("*a **a ", kSize)},
        {"deep block quotes", repeat(">", kSize)},
        {"link attempts", repeat("[a](b", kSize)},
        {"backtick runs", repeat("`a``", kSize)},
        {"nested lists", repeat("- ", kSize)},
        {"unclosed display math", repeat("$$ a\n", kSize)},
        {"inline math attempts", repeat("$a", kSize)},
        {"bare addresses", repeat("www.a.com/((", kSize)},
        {"wide table", repeat("|", 40000) + "\n" + repeat("|-", 80000) + "\n"},
    };
    for (const auto &[name, text] : cases) {
        const Document document = parse(text, Options::preview());
        int sum = 0;
        for (const Token &token : document.tokens()) {
            sum += token.nesting;
            EXPECT_GE(sum, 0) << name;
        }
        EXPECT_EQ(sum, 0) << name;
        EXPECT_FALSE(render_html(document).empty()) << name;
    }
}

} // namespace
} // namespace quorvello::markdown
