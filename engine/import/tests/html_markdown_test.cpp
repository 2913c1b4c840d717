/*
 * Tests convert_html in its two modes side by side: each case gives the expected Paste and Import
 * results. outcome turns "no result" into "(none)" and a failure into "(error) " plus the message,
 * so all three outcomes compare as strings. Paste gives no result for input without structure and
 * quietly gives none for pages that are too large or too deep, while Import reports complexity as
 * an error. Later tests cover inline and block rules, links, lists, code fences, tables, images
 * per mode, dropped active content, look-alike code tokens, size and depth limits, and a seeded
 * tag-soup sweep.
 */
#include "engine/import/html_import.h"
#include "engine/import/html_markdown.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quorvello::imports {
namespace {

// An embedded picture given as a data URL; Import keeps such pictures as image links and Paste
// drops them.
constexpr const char *kPng =
    "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA"
    "60e6kgAAAABJRU5ErkJggg==";

// "(none)" stands for no result, "(error) …" for a failure.
std::string outcome(std::string_view html, HtmlMode mode) {
    const auto converted = convert_html(html, mode);
    if (!converted) {
        return "(error) " + converted.error().message;
    }
    // A successful conversion that holds no value is rendered as "(none)", apart from both text
    // and error.
    return converted->value_or("(none)");
}

struct Case {
    std::string name;
    std::string html;
    std::string paste;
    std::string import;
};

// Every case runs in both modes, so a change to one mode's rules shows up against the other's
// expected value.
void run(const std::vector<Case> &cases) {
    for (const Case &test : cases) {
        EXPECT_EQ(outcome(test.html, HtmlMode::Paste), test.paste) << test.name;
        EXPECT_EQ(outcome(test.html, HtmlMode::Import), test.import) << test.name;
    }
}

TEST(HtmlMarkdown, PasteNeedsStructure) {
    // Paste needs some structure: plain paragraphs, spans and divs give "(none)", and so does
    // structure that sits only inside dropped svg or noscript. A single bold word or one link is
    // enough. Import converts all of these as text.
    run({
        {"empty", "", "(none)", "(none)"},
        {"spans and paragraphs", "<p>Just <span>some</span> text</p><div>more</div>", "(none)",
         "Just some text\n\nmore"},
        {"structure only inside dropped elements",
         "<svg><a href=\"#x\">s</a></svg><noscript><b>n</b></noscript><p>text</p>", "(none)",
         "text"},
        {"one bold word", "<span>a <b>b</b></span>", "a **b**", "a **b**"},
        {"a link counts", "<a href=\"https://e.org\">e</a>", "[e](https://e.org)",
         "[e](https://e.org)"},
    });
}

TEST(HtmlMarkdown, InlineAndBlockRules) {
    // A break inside a heading becomes a space; spaces at the edges of emphasis move outside the
    // markers; empty or blank emphasis vanishes; source indentation collapses; a code span holding
    // a backtick gets double backticks with padding, a newline in code becomes a space, and an
    // empty code element leaves nothing.
    run({
        {"headings", "<h1>One</h1><h6>Six</h6><h2>Two<br>lines</h2>",
         "# One\n\n###### Six\n\n## Two lines", "# One\n\n###### Six\n\n## Two lines"},
        {"emphasis", "<p><em>e</em> <i>i</i> <strong>s</strong> <b>b</b></p>",
         "*e* *i* **s** **b**", "*e* *i* **s** **b**"},
        {"edge spaces stay outside the markers", "<b>bold </b>text<i> it</i>", "**bold** text *it*",
         "**bold** text *it*"},
        {"emphasis of nothing leaves nothing", "<p><b></b><b> </b>x</p>", "x", "x"},
        {"emphasis around paragraphs leaves them unmarked",
         "<b style=\"font-weight:normal\"><p>One <b>bold</b></p><p>Two</p></b>",
         "One **bold**\n\nTwo", "One **bold**\n\nTwo"},
        {"text is escaped", "<b>a*b_c`d[e]f\\g</b>", "**a\\*b\\_c\\`d\\[e\\]f\\\\g**",
         "**a\\*b\\_c\\`d\\[e\\]f\\\\g**"},
        {"line break", "<p><b>a</b><br>b</p>", "**a**\nb", "**a**\nb"},
        {"pretty-printed source lays out as shown",
         "<div>\n  <p>first</p>\n  <p>\n          second\n     line  </p>\n</div>\n<b>x</b>",
         "first\n\nsecond line\n\n**x**", "first\n\nsecond line\n\n**x**"},
        {"inline code", "<p><code>x`y</code> and <code>a\nb</code> <code></code></p><b>.</b>",
         "`` x`y `` and ` a b `\n\n**.**", "`` x`y `` and ` a b `\n\n**.**"},
        {"unknown elements keep their content",
         "<article><section><b>in</b> <mark>m</mark></section></article>", "**in** m", "**in** m"},
    });
}

TEST(HtmlMarkdown, Links) {
    // Kept targets: https, relative paths, fragments and mailto, with spaces, parentheses and tabs
    // percent-encoded, for example a tab becomes %09. Protocol-relative, data and javascript
    // targets, in any letter case, and anchors with no href keep only their text. Block content
    // inside a link is flattened onto one line.
    run({
        {"kept and filtered",
         "<p><a href=\"https://e.com/a b(c)\">link</a> <a href=\"javascript:alert(1)\">js</a> "
         "<a href=\"//evil.com\">proto</a> <a href=\"/rel\">rel</a> <a href=\"#top\">top</a> "
         "<a href=\"mailto:a@b.c\">mail</a> <a href=\"data:text/html,x\">data</a> "
         "<a href=\"http://e.com/\ttab\">tab</a> <a>none</a> <a "
         "href=\"JAVASCRIPT:x\">upper</a></p>",
         "[link](https://e.com/a%20b%28c%29) js proto [rel](/rel) [top](#top) [mail](mailto:a@b.c) "
         "data [tab](http://e.com/%09tab) none upper",
         "[link](https://e.com/a%20b%28c%29) js proto [rel](/rel) [top](#top) [mail](mailto:a@b.c) "
         "data [tab](http://e.com/%09tab) none upper"},
        {"link text stays on one line", "<a href=\"https://e.org\"><div>Card</div><p>body</p></a>",
         "[Card body](https://e.org)", "[Card body](https://e.org)"},
        {"emphasis inside a link", "<a href=\"/x\"><b>bold</b> [t]</a>", "[**bold** \\[t\\]](/x)",
         "[**bold** \\[t\\]](/x)"},
    });
}

TEST(HtmlMarkdown, Lists) {
    // A continued bullet line is indented two spaces under "- ", and a nested list follows a blank
    // line. The start attribute " 7x" reads as 7, while "x" falls back to 1.
    run({
        {"bullets and numbers",
         "<ul><li>one</li><li>two<br>lines</li></ul><ol start=\"3\"><li>c</li><li>d</li></ol>",
         "- one\n- two\n  lines\n\n3. c\n4. d", "- one\n- two\n  lines\n\n3. c\n4. d"},
        {"nested", "<ul><li>a<ul><li>b</li></ul></li></ul>", "- a\n\n  - b", "- a\n\n  - b"},
        {"start attribute parsed like a browser",
         "<ol start=\" 7x\"><li>a</li></ol><ol start=\"x\"><li>b</li></ol>", "7. a\n\n1. b",
         "7. a\n\n1. b"},
        {"pretty-printed items", "<ul>\n  <li>\n    one\n  </li>\n  <li>two</li>\n</ul>",
         "- one\n- two", "- one\n- two"},
    });
}

TEST(HtmlMarkdown, CodeBlocksKeepTheirPrefixes) {
    // A fence is one backtick longer than the longest run in the text, so three backticks give a
    // four-backtick fence. Inside a quote every line gets "> ", and a blank code line becomes "> "
    // with its space, while the gap between blocks is a bare ">". Code in a bullet item is
    // indented 2 spaces, and in a numbered item 3 spaces.
    run({
        {"fence longer than the text's backticks", "<pre>a ```b```\n</pre>",
         "````\na ```b```\n````", "````\na ```b```\n````"},
        {"verbatim text", "<pre><code>  if (a &lt; b) {\n    *x_y* = [1];\n  }</code></pre>",
         "```\n  if (a < b) {\n    *x_y* = [1];\n  }\n```",
         "```\n  if (a < b) {\n    *x_y* = [1];\n  }\n```"},
        {"inside a quote",
         "<blockquote><p>Intro</p><pre><code>line 1\n\nline 3</code></pre></blockquote>",
         "> Intro\n>\n> ```\n> line 1\n> \n> line 3\n> ```",
         "> Intro\n>\n> ```\n> line 1\n> \n> line 3\n> ```"},
        {"inside a quote inside a quote",
         "<blockquote><blockquote><pre>x\ny</pre></blockquote></blockquote>",
         "> > ```\n> > x\n> > y\n> > ```", "> > ```\n> > x\n> > y\n> > ```"},
        {"inside a list item", "<ul><li>Run:<pre>make\nmake test</pre></li></ul>",
         "- Run:\n\n  ```\n  make\n  make test\n  ```",
         "- Run:\n\n  ```\n  make\n  make test\n  ```"},
        {"as a numbered item", "<ol><li><pre>x</pre></li></ol>", "1. ```\n   x\n   ```",
         "1. ```\n   x\n   ```"},
        {"between paragraphs", "<p>a</p><pre>b</pre><p>c</p>", "a\n\n```\nb\n```\n\nc",
         "a\n\n```\nb\n```\n\nc"},
    });
}

TEST(HtmlMarkdown, Tables) {
    // Cells escape pipes; a break in a cell becomes "<br>" and separate paragraphs become
    // "<br><br>". A table with only a header still renders. Ragged rows, a colspan, an empty first
    // row or no rows at all leave only the concatenated text.
    run({
        {"header and body",
         "<table><thead><tr><th>A</th><th>B</th></tr></thead><tbody><tr><td>1|2</td>"
         "<td>x<br>y</td></tr></tbody></table>",
         "| A | B |\n| --- | --- |\n| 1\\|2 | x<br>y |",
         "| A | B |\n| --- | --- |\n| 1\\|2 | x<br>y |"},
        {"paragraphs in a cell",
         "<table><tr><td><p>a</p>\n<p>b</p></td><td> <b>c</b> </td></tr></table>",
         "| a<br><br>b | **c** |\n| --- | --- |", "| a<br><br>b | **c** |\n| --- | --- |"},
        {"header only", "<p>x</p><table><tr><th>H</th></tr></table><p>y</p>",
         "x\n\n| H |\n| --- |\n\ny", "x\n\n| H |\n| --- |\n\ny"},
        {"ragged rows keep only the content",
         "<table><tr><td>A</td></tr><tr><td>1</td><td>2</td></tr></table>", "A12", "A12"},
        {"a span makes rows differ",
         "<table><tr><th colspan=\"2\">AB</th></tr><tr><td>1</td><td>2</td></tr></table>", "AB12",
         "AB12"},
        {"an empty first row", "<table><tr></tr><tr><td>1</td></tr></table>", "1", "1"},
        {"no rows", "<table><caption>Cap</caption></table>", "Cap", "Cap"},
    });
}

TEST(HtmlMarkdown, ImagesPerMode) {
    const std::string png = kPng;
    // Takes the base64 data after the first comma and labels it as JPEG, so the declared type no
    // longer matches the data.
    const std::string jpeg_label = "data:image/jpeg;base64," + png.substr(png.find(',') + 1);
    // Paste drops every picture. Import keeps an embedded picture whose data matches its declared
    // type, with brackets and backslashes removed from the alt text ("a [b] \\c" becomes "a b c");
    // any other picture becomes "[Image: alt]", or "[Image: image]" when the alt is missing or
    // empty.
    run({
        {"embedded picture", "<p><b>b</b><img src=\"" + png + "\" alt=\"a [b] \\c\"></p>", "**b**",
         "**b**![a b c](" + png + ")"},
        {"remote picture and default text",
         "<img src=\"http://x/a.png\" alt=\"[Chart]\"><img src=\"y.png\"><img alt=\"\" src=\"z\">",
         "(none)", "[Image: Chart][Image: image][Image: image]"},
        {"declared type does not match",
         "<img src=\"" + jpeg_label + "\" alt=\"p\"><img src=\"data:image/gif;base64,R0lGOD==\">",
         "(none)", "[Image: p][Image: image]"},
    });
}

TEST(HtmlMarkdown, ActiveContentLeavesNothing) {
    // Head, script, style, frame, form, object, svg, noscript and template elements leave nothing,
    // and event or style attributes are ignored. Escaped script text comes out as literal text
    // inside bold.
    run({
        {"every dropped element",
         "<meta charset=\"utf-8\"><link rel=\"stylesheet\" "
         "href=\"https://e/s.css\"><title>T</title>"
         "<script>alert(1)</script><style>b{color:red}</style>"
         "<iframe src=\"https://e.org\">inner</iframe><form action=\"/x\">Inside<input value=\"v\">"
         "<button onclick=\"go()\">Go</button></form><object data=\"x.swf\">o</object>"
         "<svg onload=\"alert(1)\"><text>s</text></svg><noscript>n</noscript>"
         "<template><b>t</b></template>"
         "<p onclick=\"alert(2)\" style=\"color:red\"><b onmouseover=\"x()\">kept</b></p>",
         "**kept**", "**kept**"},
        {"script-like text is only text", "<b>&lt;script&gt;alert(1)&lt;/script&gt;</b>",
         "**<script>alert(1)</script>**", "**<script>alert(1)</script>**"},
        {"event handler on an image", "<img src=\"x\" onerror=\"alert(1)\"><b>b</b>", "**b**",
         "[Image: image]**b**"},
    });
}

TEST(HtmlMarkdown, TheCodeTokenNeverLeaks) {
    // Text shaped like the converter's internal code marker, in prose or inside code, must come
    // out as ordinary text: escaped in prose and verbatim inside code.
    const std::string look_alike = "QUORVELLO_CODE_00000000000000000000000000000000_0END";
    run({
        {"look-alike text and code",
         "<pre>x</pre><p>QUORVELLO_CODE_0_0END <code>" + look_alike + "</code></p>",
         "```\nx\n```\n\nQUORVELLO\\_CODE\\_0\\_0END ` " + look_alike + " `",
         "```\nx\n```\n\nQUORVELLO\\_CODE\\_0\\_0END ` " + look_alike + " `"},
        {"look-alike inside a code block", "<pre>" + look_alike + "</pre>",
         "```\n" + look_alike + "\n```", "```\n" + look_alike + "\n```"},
    });
    // Blocks in every context, more than ten of them (two-digit indexes): each comes back.
    std::string html;
    // Twelve rounds of six contexts make 72 code blocks; "b11\n" checks that the last top-level
    // block, whose index has two digits, is restored.
    for (int i = 0; i < 12; ++i) {
        html += "<pre>b" + std::to_string(i) +
                "</pre><blockquote><pre>q</pre></blockquote>"
                "<ul><li><pre>l</pre></li></ul><table><tr><td><pre>t</pre></td></tr></table>"
                "<h2><pre>h</pre></h2><a href=\"#x\"><pre>a</pre></a>";
    }
    for (const HtmlMode mode : {HtmlMode::Paste, HtmlMode::Import}) {
        const std::string markdown = outcome(html, mode);
        EXPECT_EQ(markdown.find("QUORVELLO"), std::string::npos) << markdown;
        EXPECT_NE(markdown.find("b11\n"), std::string::npos);
    }
}

// Appends whole blocks while the next one still fits, then pads with 'x' up to exactly the
// requested size; every byte is ASCII, so bytes equal characters.
std::string sized_page(std::size_t characters) {
    const std::string block =
        "<h2>Section</h2><p>Some <a href=\"https://example.org/a\">linked</a> "
        "text with <em>emphasis</em> and <code>code</code>.</p>"
        "<ul><li>one</li><li>two</li></ul>";
    std::string html;
    while (html.size() + block.size() <= characters) {
        html += block;
    }
    return html + std::string(characters - html.size(), 'x');
}

TEST(HtmlMarkdown, SizeLimits) {
    // A page of exactly kMaxHtmlCharacters still pastes, and one more character gives "(none)".
    const std::string page = sized_page(kMaxHtmlCharacters);
    const auto pasted = convert_html(page, HtmlMode::Paste);
    ASSERT_TRUE(pasted.has_value());
    ASSERT_TRUE(pasted->has_value());
    EXPECT_TRUE((*pasted)->starts_with("## Section\n\nSome [linked](https://example.org/a) text"));
    EXPECT_EQ(outcome(page + "x", HtmlMode::Paste), "(none)");
    // Characters are counted as the page counts them: "é" is one, "😀" is two.
    std::string accented = page.substr(0, kMaxHtmlCharacters - 2) + "\xC3\xA9";
    EXPECT_NE(outcome(accented, HtmlMode::Paste), "(none)");
    EXPECT_EQ(outcome(accented + "\xF0\x9F\x98\x80", HtmlMode::Paste), "(none)");
    // The whole page is far over the import's node limit.
    EXPECT_EQ(outcome(page, HtmlMode::Import), "(error) " + std::string(kHtmlTooComplexMessage));
}

TEST(HtmlMarkdown, DepthLimits) {
    const auto nested = [](int levels) {
        std::string html;
        for (int i = 0; i < levels; ++i) {
            html += "<div>";
        }
        return html + "<b>deep</b>";
    };
    // The text inside the bold element lies two levels below the last div.
    EXPECT_EQ(outcome(nested(98), HtmlMode::Import), "**deep**");
    EXPECT_EQ(outcome(nested(99), HtmlMode::Import),
              "(error) " + std::string(kHtmlTooComplexMessage));
    EXPECT_EQ(outcome(nested(510), HtmlMode::Paste), "**deep**");
    EXPECT_EQ(outcome(nested(600), HtmlMode::Paste), "(none)");
    EXPECT_EQ(outcome(nested(99'990), HtmlMode::Paste), "(none)");
}

// html_to_markdown gives an empty string, not an error, for empty input or input whose content is
// all dropped.
TEST(HtmlImport, EmptyConversionIsEmptyText) {
    EXPECT_EQ(html_to_markdown("").value(), "");
    EXPECT_EQ(html_to_markdown("<script>x</script>").value(), "");
    EXPECT_EQ(html_to_markdown("<p>a</p>").value(), "a");
}

} // namespace
} // namespace quorvello::imports

namespace quorvello::imports {
namespace {

// Tag soup from a fixed generator: every mix converts, in both modes, without a stray token.
TEST(HtmlMarkdown, TagSoupAlwaysConverts) {
    // Fragments include unbalanced tags, an invalid UTF-8 byte, Markdown signs, pipes, backticks
    // and bare line breaks, so random mixes hit the escaping and nesting paths.
    const std::vector<std::string> pieces{"<b>",
                                          "</b>",
                                          "<pre>",
                                          "</pre>",
                                          "<table>",
                                          "<tr>",
                                          "<td>",
                                          "</td>",
                                          "<th>",
                                          "<li>",
                                          "<ul>",
                                          "</ul>",
                                          "<ol start=9>",
                                          "<blockquote>",
                                          "</blockquote>",
                                          "text",
                                          "`",
                                          "\n",
                                          "  ",
                                          "<a href='#x'>",
                                          "</a>",
                                          "<img src=x alt=y>",
                                          "<code>",
                                          "</code>",
                                          "<h1>",
                                          "</h1>",
                                          "&amp;",
                                          "\xff",
                                          "<p>",
                                          "<br>",
                                          "*_[]\\",
                                          "<script>",
                                          "</script>",
                                          "<div>",
                                          "</div>",
                                          "|"};
    // A fixed seed makes every run build the same 400 inputs of 60 pieces each, so a failure can
    // be reproduced from the printed input.
    unsigned long long state = 7;
    for (int round = 0; round < 400; ++round) {
        std::string html;
        for (int i = 0; i < 60; ++i) {
            // One linear congruential step; the high bits pick the piece because the low bits of
            // such a step repeat in short cycles.
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            html += pieces[(state >> 33) % pieces.size()];
        }
        // Neither mode may report an error or let the marker text through for any mix.
        for (const HtmlMode mode : {HtmlMode::Paste, HtmlMode::Import}) {
            const std::string markdown = outcome(html, mode);
            EXPECT_EQ(markdown.find("QUORVELLO"), std::string::npos) << html;
            EXPECT_FALSE(markdown.starts_with("(error)")) << html;
        }
    }
}

} // namespace
} // namespace quorvello::imports
