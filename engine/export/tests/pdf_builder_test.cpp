/*
 * Tests build_pdf_document, which turns Markdown into a PdfBuild of layout blocks and warnings
 * without writing any PDF bytes. try_build runs it with no vector math and a token that is never
 * raised. build adds the success check, and text_of joins a text block's runs so blocks can be
 * compared as strings. table produces a Markdown table of any width for the column-splitting
 * checks. The tests cover paper choice, wide tables, equations, figure sizing, image captions and
 * failures, headings with links, warning order, block mapping and cancellation.
 */
#include "engine/export/pdf_builder.h"
#include "engine/export/tests/pictures.h"
#include "engine/render/tests/image_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quorvello::exports {
namespace {

using pdf::Block;

std::expected<PdfBuild, jobs::Error> try_build(std::string_view text,
                                               std::string_view paper = "A4") {
    const jobs::CancellationToken token;
    const jobs::JobContext job(token, nullptr);
    return build_pdf_document(text, paper, no_vector_math(), job);
}

// A failed build records a test failure and yields an empty PdfBuild, so later checks fail on
// sizes instead of throwing.
PdfBuild build(std::string_view text) {
    auto built = try_build(text);
    EXPECT_TRUE(built.has_value()) << (built ? "" : built.error().message);
    return built ? std::move(*built) : PdfBuild{};
}

// Non-text blocks, such as tables, images and stacks, give an empty string.
std::string text_of(const Block &block) {
    std::string out;
    if (const auto *text = std::get_if<pdf::TextBlock>(&block.content)) {
        for (const pdf::Run &run : text->runs) {
            out += run.text;
        }
    }
    return out;
}

bool has(const std::vector<std::string> &warnings, std::string_view warning) {
    return std::find(warnings.begin(), warnings.end(), warning) != warnings.end();
}

// Each cell is the prefix followed by its 1-based column: 2 columns with "h" give "| h1 | h2 |".
std::string table_row(std::size_t columns, const std::string &cell) {
    std::string row = "|";
    for (std::size_t c = 0; c < columns; ++c) {
        row += " " + cell + std::to_string(c + 1) + " |";
    }
    return row + "\n";
}

// A header row of h-cells, the separator, then one row of v-cells, so every table has two rows.
std::string table(std::size_t columns) {
    std::string separator = "|";
    for (std::size_t c = 0; c < columns; ++c) {
        separator += "---|";
    }
    return table_row(columns, "h") + separator + "\n" + table_row(columns, "v");
}

// "A5", lower-case "a4", "Letter" and the empty string are refused, while "A4" and upper-case
// "LETTER" pass. Letter's content width 516 is 612 minus 96 points across both sides.
TEST(PdfBuilder, RefusesOtherPaper) {
    for (const char *paper : {"A5", "a4", "Letter", ""}) {
        const auto built = try_build("text", paper);
        ASSERT_FALSE(built.has_value()) << paper;
        EXPECT_EQ(built.error().message, "Choose A4 or Letter paper.");
    }
    EXPECT_EQ(build("x").document.page.content_width, 499);
    const auto letter = try_build("x", "LETTER");
    ASSERT_TRUE(letter.has_value());
    EXPECT_EQ(letter->document.page.width, 612);
    EXPECT_EQ(letter->document.page.height, 792);
    EXPECT_EQ(letter->document.page.content_width, 516);
}

// An empty source still yields one block holding a single space, and no warnings.
TEST(PdfBuilder, EmptyDocumentIsOneBlankTextBlock) {
    const PdfBuild built = build("");
    ASSERT_EQ(built.document.blocks.size(), 1u);
    EXPECT_EQ(text_of(built.document.blocks[0]), " ");
    EXPECT_TRUE(built.warnings.empty());
}

struct TableCase {
    std::size_t columns;
    std::vector<std::string> captions;
    std::vector<std::size_t> group_columns;
};

// Eight columns fit with no caption. Past eight, each group repeats column 1 and adds up to seven
// more columns. Nine columns split into 2–8 and 9, giving groups of 8 and 2. Thirty-two split into
// five groups with the last holding 30–32, giving 8, 8, 8, 8 and 4. Each group gets a caption
// block, and the warning appears only when a table splits.
TEST(PdfBuilder, WideTablesSplitIntoColumnGroupsRepeatingTheFirstColumn) {
    const std::vector<TableCase> cases = {
        {8, {}, {8}},
        {9,
         {"Table columns 2\xE2\x80\x93"
          "8 of 9",
          "Table columns 9\xE2\x80\x93"
          "9 of 9"},
         {8, 2}},
        {32,
         {"Table columns 2\xE2\x80\x93"
          "8 of 32",
          "Table columns 9\xE2\x80\x93"
          "15 of 32",
          "Table columns 16\xE2\x80\x93"
          "22 of 32",
          "Table columns 23\xE2\x80\x93"
          "29 of 32",
          "Table columns 30\xE2\x80\x93"
          "32 of 32"},
         {8, 8, 8, 8, 4}},
    };
    for (const TableCase &item : cases) {
        const PdfBuild built = build(table(item.columns));
        std::vector<std::string> captions;
        std::vector<std::size_t> groups;
        for (const Block &block : built.document.blocks) {
            if (const auto *group = std::get_if<pdf::TableBlock>(&block.content)) {
                groups.push_back(group->columns);
                EXPECT_EQ(group->rows.size(), 2u);
                EXPECT_EQ(group->rows[1][0].runs[0].text, "v1") << "first column repeated";
                EXPECT_TRUE(group->rows[0][0].bold);
                EXPECT_EQ(group->rows[0][0].fill, pdf::kHeaderFill);
            } else {
                captions.push_back(text_of(block));
            }
        }
        EXPECT_EQ(captions, item.captions) << item.columns;
        EXPECT_EQ(groups, item.group_columns) << item.columns;
        EXPECT_EQ(has(built.warnings,
                      "Wide tables are split into column groups, repeating the first column."),
                  item.columns > 8);
    }
}

// 33 and 40 columns both fail the build with the same sentence.
TEST(PdfBuilder, TablesOfMoreThan32ColumnsFail) {
    for (const std::size_t columns : {33, 40}) {
        const auto built = try_build(table(columns));
        ASSERT_FALSE(built.has_value());
        EXPECT_EQ(built.error().message, "PDF tables support up to 32 columns.");
    }
}

// The two warnings appear once each, in the order their causes were met.
TEST(PdfBuilder, ParagraphIsCutAtItsEquations) {
    // Without a typesetter each equation stays TeX source, in its own block.
    const PdfBuild built = build("x $a$ y");
    ASSERT_EQ(built.document.blocks.size(), 3u);
    EXPECT_EQ(text_of(built.document.blocks[0]), "x ");
    EXPECT_EQ(text_of(built.document.blocks[1]), "$a$");
    EXPECT_EQ(text_of(built.document.blocks[2]), " y");
    EXPECT_EQ(built.warnings,
              (std::vector<std::string>{
                  "Inline equations use separate lines in PDF to preserve their notation.",
                  "An unsupported equation is kept as TeX source."}));
}

// In a heading and in a table cell the dollar-delimited TeX stays in the text. The heading's
// outline entry drops the equation, leaving "Area ".
TEST(PdfBuilder, InlineMathOutsideParagraphsKeepsItsTex) {
    const PdfBuild built = build("# Area $r^2$\n\n| $x$ |\n|---|\n| b |\n");
    ASSERT_GE(built.document.blocks.size(), 2u);
    EXPECT_EQ(text_of(built.document.blocks[0]), "Area $r^2$");
    EXPECT_EQ(built.document.blocks[0].outline, "Area ");
    const auto &cells = std::get<pdf::TableBlock>(built.document.blocks[1].content);
    EXPECT_EQ(cells.rows[0][0].runs[0].text, "$x$");
    EXPECT_TRUE(has(built.warnings, "An unsupported equation is kept as TeX source."));
}

struct FigureCase {
    const char *title;
    double width;
    double height;
};

// The source is 900×600 pixels. A "PDF figure 3x" title gives 300×200, the pixels divided by
// three, and "10x" gives 225×150. No title, "0x" and an unrelated title all give 499×400. "0.1x"
// gives 499×600. Every case must produce no warning.
TEST(PdfBuilder, FiguresAreSizedByTheirTitle) {
    const std::string source =
        render::testing::data_url("png", render::testing::encode_png(900, 600));
    const std::vector<FigureCase> cases = {
        {"PDF figure 3x", 300, 200},  {nullptr, 499, 400},           {"PDF figure 0x", 499, 400},
        {"PDF figure 10x", 225, 150}, {"PDF figure 0.1x", 499, 600}, {"figure", 499, 400},
    };
    for (const FigureCase &item : cases) {
        const std::string title = item.title ? std::string(" \"") + item.title + "\"" : "";
        const PdfBuild built = build("![chart](" + source + title + ")\n");
        ASSERT_EQ(built.document.blocks.size(), 1u);
        const auto *figure = std::get_if<pdf::ImageBlock>(&built.document.blocks[0].content);
        ASSERT_NE(figure, nullptr) << (item.title ? item.title : "none");
        EXPECT_DOUBLE_EQ(figure->fit_width, item.width) << (item.title ? item.title : "none");
        EXPECT_DOUBLE_EQ(figure->fit_height, item.height) << (item.title ? item.title : "none");
        EXPECT_EQ(figure->pixel_width, 900u);
        EXPECT_TRUE(built.warnings.empty());
    }
}

// The JPEG bytes are kept as they were, and the picture is also decoded: 40 × 30 pixels × 4 bytes
// is 4800 bytes of RGBA.
TEST(PdfBuilder, JpegFiguresKeepTheirFile) {
    const auto jpeg = render::testing::encode_jpeg(40, 30);
    const PdfBuild built = build("![photo](" + render::testing::data_url("jpeg", jpeg) + ")\n");
    const auto &figure = std::get<pdf::ImageBlock>(built.document.blocks[0].content);
    EXPECT_EQ(figure.jpeg, jpeg);
    EXPECT_EQ(figure.rgba.size(), 40u * 30u * 4u);
}

// The PNG loses its last 20 bytes and the JPEG its second half, so the header still reads. The
// failure comes while decoding and ends the whole build with one sentence.
TEST(PdfBuilder, TruncatedPicturesWhoseHeaderPassesFailWithTheirSentence) {
    auto png = render::testing::encode_png(64, 64);
    png.resize(png.size() - 20);
    auto jpeg = render::testing::encode_jpeg(64, 64);
    jpeg.resize(jpeg.size() / 2);
    for (const std::string &source :
         {render::testing::data_url("png", png), render::testing::data_url("jpeg", jpeg)}) {
        const auto built = try_build("![broken](" + source + ")\n");
        ASSERT_FALSE(built.has_value());
        EXPECT_EQ(built.error().message, "An embedded image could not be read.");
    }
}

// An image given by a path is not loaded: it becomes a caption with the path after a separator. A
// data-URL image inside a paragraph's text becomes a shorter caption inline. One warning covers
// both.
TEST(PdfBuilder, ImagesThatAreNotEmbeddedPrintAsCaptions) {
    const std::string data_url =
        render::testing::data_url("png", render::testing::encode_png(2, 2));
    const PdfBuild built = build("![plan](pics/plan.png)\n\nSee ![logo](" + data_url + ") here.\n");
    EXPECT_EQ(text_of(built.document.blocks[0]), "[Image: plan \xE2\x80\x94 pics/plan.png]");
    EXPECT_EQ(text_of(built.document.blocks[1]), "See [Image: logo] here.");
    EXPECT_EQ(built.warnings, (std::vector<std::string>{
                                  "Images are exported as captions; no image files are loaded."}));
}

// A level-one heading is size 24 and bold, and its outline drops the code marks. A "Source page 2"
// heading gets the slug as a named destination but no outline entry, and is set at size 9. Its
// repeat later gets an empty destination. Among the links, the "#" link points at the destination,
// and the web link gets a URI, the link color and its address in parentheses. The relative link
// shows its address but has no URI.
TEST(PdfBuilder, HeadingsCarryLevelsOutlineAndSourcePageDestinations) {
    const PdfBuild built = build("# Intro `code`\n\n### Source page 2\n\nText [p2](#source-page-2) "
                                 "[web](https://example.com/x) [doc](notes.md)\n\n"
                                 "### Source page 2\n");
    const auto &blocks = built.document.blocks;
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[0].heading_level, 1);
    EXPECT_EQ(blocks[0].outline, "Intro code");
    EXPECT_EQ(std::get<pdf::TextBlock>(blocks[0].content).size, 24);
    EXPECT_TRUE(std::get<pdf::TextBlock>(blocks[0].content).bold);
    EXPECT_EQ(blocks[1].destination, "source-page-2");
    EXPECT_FALSE(blocks[1].outline.has_value());
    EXPECT_EQ(std::get<pdf::TextBlock>(blocks[1].content).size, 9);
    EXPECT_EQ(blocks[3].destination, "") << "named on its first occurrence only";
    EXPECT_EQ(blocks[3].heading_level, 3);

    const auto &runs = std::get<pdf::TextBlock>(blocks[2].content).runs;
    EXPECT_EQ(text_of(blocks[2]), "Text p2 web (https://example.com/x) doc (notes.md)");
    const auto run = [&](std::string_view text) {
        return *std::find_if(runs.begin(), runs.end(),
                             [&](const pdf::Run &r) { return r.text == text; });
    };
    EXPECT_EQ(run("p2").destination, "source-page-2");
    EXPECT_EQ(run("web").uri, "https://example.com/x");
    EXPECT_EQ(run("web").color, pdf::kLinkColor);
    EXPECT_EQ(run("doc").uri, "");
}

// The unsupported character comes first in the source, yet its warning is last and names the code
// point. The other two warnings keep first-seen order.
TEST(PdfBuilder, WarningsComeInFirstSeenOrderWithUnsupportedCharactersLast) {
    const PdfBuild built = build("\xF0\x9F\x98\x80 *soft* ![x](y.png)\n");
    EXPECT_EQ(built.warnings, (std::vector<std::string>{
                                  "Italic emphasis uses the upright PDF font.",
                                  "Images are exported as captions; no image files are loaded.",
                                  "Unsupported characters use visible Unicode codes (U+1F600)."}));
}

// A source-page heading directly followed by a figure becomes one stack marked keep-together, with
// the heading first carrying its destination. So the document has two blocks.
TEST(PdfBuilder, SourcePageHeadingStaysWithItsFigure) {
    const std::string source =
        render::testing::data_url("png", render::testing::encode_png(20, 20));
    const PdfBuild built = build("## Source page 1\n\n![page](" + source + ")\n\nafter\n");
    ASSERT_EQ(built.document.blocks.size(), 2u);
    const auto &stack = std::get<pdf::StackBlock>(built.document.blocks[0].content);
    EXPECT_TRUE(stack.keep_together);
    ASSERT_EQ(stack.children.size(), 2u);
    EXPECT_EQ(stack.children[0].destination, "source-page-1");
}

// A quote becomes a muted stack indented 16 points. In code, the tab becomes four spaces and one
// three-byte sequence is placed between the letters of "code"; the block is size 9 on the code
// background. The rule becomes eight repeats of one character. "3." makes an ordered list that
// starts at 3.
TEST(PdfBuilder, BlockMappingTable) {
    const PdfBuild built = build("> quoted\n\n```\n\tcode\n```\n\n---\n\n3. three\n4. four\n");
    const auto &blocks = built.document.blocks;
    ASSERT_EQ(blocks.size(), 4u);
    const auto &quote = std::get<pdf::StackBlock>(blocks[0].content);
    EXPECT_EQ(quote.color, pdf::kMutedColor);
    EXPECT_EQ(blocks[0].margins.left, 16);
    const auto &code = std::get<pdf::TextBlock>(blocks[1].content);
    EXPECT_EQ(code.runs[0].text, "    c\xE2\x80\x8Bo\xE2\x80\x8B"
                                 "d\xE2\x80\x8B"
                                 "e");
    EXPECT_EQ(code.background, pdf::kCodeBackground);
    EXPECT_EQ(code.size, 9);
    EXPECT_EQ(text_of(blocks[2]), "\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80"
                                  "\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80");
    const auto &list = std::get<pdf::ListBlock>(blocks[3].content);
    EXPECT_TRUE(list.ordered);
    EXPECT_EQ(list.start, 3);
    EXPECT_EQ(list.items.size(), 2u);
}

// The token is raised before the call, so the 200-paragraph build must end with the cancellation
// error.
TEST(PdfBuilder, CancelledJobStops) {
    jobs::CancellationToken token;
    token.raise();
    const jobs::JobContext job(token, nullptr);
    std::string text;
    for (int i = 0; i < 200; ++i) {
        text += "para " + std::to_string(i) + "\n\n";
    }
    const auto built = build_pdf_document(text, "A4", no_vector_math(), job);
    ASSERT_FALSE(built.has_value());
    EXPECT_TRUE(built.error().is_cancelled());
}

} // namespace
} // namespace quorvello::exports
