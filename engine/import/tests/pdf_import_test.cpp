/*
 * Drives the PDF importer end to end through import_source, feeding it PDFs built in memory by
 * draw_pdf and recording the Markdown, error, last notice and every progress message in an
 * Imported record. Small helpers lay out lines of text or a ruled grid on a page and split the
 * resulting Markdown into its per-page blocks. Each test then pins one behaviour: page sections,
 * footer removal, ruled tables, contents pages, headings and lists, figure cropping, link lists,
 * recognition of scanned pages, refusals and cancellation.
 */
#include "engine/import/dispatch.h"
#include "engine/import/pdf_import.h"
#include "engine/pdf/tests/drawn_pdf.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace quorvello::imports {
namespace {

using pdf::testing::draw_pdf;
using pdf::testing::DrawnImage;
using pdf::testing::DrawnLink;
using pdf::testing::DrawnOutline;
using pdf::testing::DrawnPage;
using pdf::testing::DrawnRule;
using pdf::testing::DrawnText;

// What one import reported; import_bytes fills markdown on success or error on failure, never
// both, while notice and progress come from the callbacks.
struct Imported {
    std::string markdown;
    std::string error;
    // Only the last notice is kept, because each call overwrites it.
    std::string notice;
    // Every progress message in the order it arrived.
    std::vector<std::string> progress;
};

// Any notice or progress callbacks already in options are replaced, so callers can only set the
// other options, such as the recogniser and language.
Imported import_bytes(std::vector<std::uint8_t> bytes, ImportOptions options = {}) {
    Imported result;
    ImportSource source;
    source.name = "drawn.pdf";
    source.kind = "pdf";
    source.bytes = std::move(bytes);
    // The lambdas capture result by reference, which holds because import_source has returned
    // before result is returned.
    options.notice = [&result](const std::string &text) { result.notice = text; };
    options.progress = [&result](const std::string &text) { result.progress.push_back(text); };
    auto markdown = import_source(source, options);
    if (markdown) {
        result.markdown = *markdown;
    } else {
        result.error = markdown.error().message;
    }
    return result;
}

// Lines start at x 72 with the first baseline at 90 and step by 1.4 times the size; at size 11 the
// baselines are 90, 105.4 and 120.8, close enough that lines of one page join into one paragraph.
DrawnPage text_page(const std::vector<std::string> &lines, double size = 11) {
    DrawnPage page;
    double baseline = 90;
    for (const std::string &line : lines) {
        page.texts.push_back(DrawnText{72, baseline, size, line});
        baseline += size * 1.4;
    }
    return page;
}

// The "### Source page N" blocks of the Markdown, without their headings.
std::vector<std::string> blocks(const std::string &markdown) {
    // Each heading match's offset and length are recorded first, so a block runs from the end of
    // its heading to the start of the next one, or to the end of the text. Anything before the
    // first heading is dropped and trailing newlines are trimmed; "### Source page 1\n\nA\n\n###
    // Source page 2\n\nB" gives {"A", "B"}.
    std::vector<std::string> result;
    const std::regex heading(R"(### Source page ([0-9]+)\n\n)");
    std::vector<std::pair<std::size_t, std::size_t>> marks;
    for (auto it = std::sregex_iterator(markdown.begin(), markdown.end(), heading);
         it != std::sregex_iterator(); ++it) {
        marks.emplace_back(static_cast<std::size_t>(it->position()),
                           static_cast<std::size_t>(it->length()));
    }
    for (std::size_t index = 0; index < marks.size(); ++index) {
        const std::size_t start = marks[index].first + marks[index].second;
        const std::size_t end = index + 1 < marks.size() ? marks[index + 1].first : markdown.size();
        std::string block = markdown.substr(start, end - start);
        while (!block.empty() && block.back() == '\n') {
            block.pop_back();
        }
        result.push_back(block);
    }
    return result;
}

// The two lines of page one must come out as one paragraph joined by a space, and the notice must
// start with the counts of pages, tables, figures and links.
TEST(PdfImport, ThreePagesOfTextGiveThreeSourcePages) {
    const Imported result = import_bytes(draw_pdf({
        text_page({"The first page has a sentence", "that runs over two lines."}),
        text_page({"The second page says something else."}),
        text_page({"The third page ends the document."}),
    }));
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.markdown, "### Source page 1\n\nThe first page has a sentence that runs over "
                               "two lines.\n\n### Source page 2\n\nThe second page says something "
                               "else.\n\n### Source page 3\n\nThe third page ends the document.");
    EXPECT_TRUE(result.notice.starts_with(
        "Imported 3 source pages, 0 tables, 0 figures and 0 links. Review table cells and "
        "reading order."))
        << result.notice;
    ASSERT_FALSE(result.progress.empty());
    // The first progress message names the first page and the page count.
    EXPECT_EQ(result.progress.front(), "Reading PDF · page 1 of 3");
}

// The same "N / M" text is dropped when drawn small and far below the text, and kept when it is
// just another line of body text.
TEST(PdfImport, DropsThePageNumberFooterOnlyNearTheBottom) {
    DrawnPage first = text_page({"Page one of this document."});
    DrawnPage second = text_page({"Page two of this document."});
    // Placed at y 820 in 9 point, well below the lines that text_page draws from y 90.
    second.texts.push_back(DrawnText{290, 820, 9, "2 / 3"});
    // Here "3 / 3" is the second text line, at baseline 105.4 in the body size, so it must
    // survive.
    DrawnPage third = text_page({"Page three of this document.", "3 / 3"});
    const Imported result = import_bytes(draw_pdf({first, second, third}));
    ASSERT_EQ(result.error, "");
    const std::vector<std::string> pages = blocks(result.markdown);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[1], "Page two of this document.");
    EXPECT_NE(pages[2].find("3 / 3"), std::string::npos) << pages[2];
}

// Four horizontal rules, at y 150, 174, 198 and 222, each span three 120-wide columns from x 72 to
// 432. With 4 vertical rules they stand at x 72, 192, 312 and 432 and form a full grid; with 2 the
// last one is moved to the right edge, so only the outer box is drawn.
DrawnPage grid_page(int vertical_rules) {
    DrawnPage page = text_page({"A table follows."});
    const double left = 72, top = 150, cell_width = 120, cell_height = 24;
    for (int row = 0; row <= 3; ++row) {
        page.rules.push_back(DrawnRule{left, top + row * cell_height, left + 3 * cell_width,
                                       top + row * cell_height, 0.8});
    }
    for (int column = 0; column < vertical_rules; ++column) {
        // Only the two-rule case moves its last rule; without the move the two rules would sit at
        // x 72 and 192 and leave the box open.
        const double x = column == vertical_rules - 1 && vertical_rules == 2
                             ? left + 3 * cell_width
                             : left + column * cell_width;
        page.rules.push_back(DrawnRule{x, top, x, top + 3 * cell_height, 0.8});
    }
    const char *cells[3][3] = {
        {"Name", "Size", "Colour"}, {"Apple", "Small", "Red"}, {"Melon", "Large", "Green"}};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            // Each word sits 6 to the right of its cell's left edge and 16 below the row's top
            // rule, inside the cell.
            page.texts.push_back(DrawnText{left + column * cell_width + 6,
                                           top + row * cell_height + 16, 11, cells[row][column]});
        }
    }
    // At y 300, below the grid's bottom rule at 222, so it must follow the table as its own
    // paragraph.
    page.texts.push_back(DrawnText{72, 300, 11, "Text after the table."});
    return page;
}

TEST(PdfImport, ARuledGridBecomesATable) {
    // The first grid row becomes the Markdown header row and the table is counted once in the
    // notice.
    const Imported result = import_bytes(draw_pdf({grid_page(4)}));
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.markdown, "### Source page 1\n\nA table follows.\n\n"
                               "| Name | Size | Colour |\n| --- | --- | --- |\n"
                               "| Apple | Small | Red |\n| Melon | Large | Green |\n\n"
                               "Text after the table.");
    EXPECT_TRUE(result.notice.starts_with("Imported 1 source pages, 1 tables, 0 figures"))
        << result.notice;
}

TEST(PdfImport, ABoxWithTwoVerticalRulesIsNoTable) {
    // An outer box with no inner rules gives no table separator row and is counted as one figure
    // instead.
    const Imported result = import_bytes(draw_pdf({grid_page(2)}));
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.markdown.find("| ---"), std::string::npos) << result.markdown;
    // Without enough vertical rules the ruled box is a drawing: its words stay in its picture.
    EXPECT_NE(result.markdown.find("![Figure from source page 1]"), std::string::npos);
    EXPECT_TRUE(result.notice.starts_with("Imported 1 source pages, 0 tables, 1 figures"))
        << result.notice;
}

TEST(PdfImport, AContentsPageBecomesALinkedTable) {
    // Dot leaders with a page number on the right mark each entry as a contents line.
    DrawnPage contents = text_page({"Contents", "Introduction ........ 3", "Methods ........... 5",
                                    "Results ........... 9", "Appendix .......... 2"});
    std::vector<DrawnPage> pages{contents};
    for (int page = 2; page <= 5; ++page) {
        pages.push_back(text_page({"Body text of page " + std::to_string(page) + "."}));
    }
    const Imported result = import_bytes(draw_pdf(pages));
    ASSERT_EQ(result.error, "");
    // Entries naming pages 2 to 5 link to that source page's anchor; "Results" names page 9, which
    // the five-page document lacks, so its number stays plain text. The contents table is counted
    // in the notice.
    EXPECT_EQ(blocks(result.markdown).front(),
              "Contents\n\n| Original contents | Source page |\n| --- | --- |\n"
              "| Introduction | [3](#source-page-3) |\n| Methods | [5](#source-page-5) |\n"
              "| Results | 9 |\n| Appendix | [2](#source-page-2) |");
    EXPECT_TRUE(result.notice.starts_with("Imported 5 source pages, 1 tables")) << result.notice;
}

// Sizes 26 and 15 against an 11-point body become levels # and ##, and the "1." and "-" line
// starts are escaped so they do not become Markdown lists.
TEST(PdfImport, HeadingsListItemsAndParagraphs) {
    DrawnPage page;
    page.texts.push_back(DrawnText{72, 90, 26, "Big Title"});
    page.texts.push_back(DrawnText{72, 130, 15, "Section heading"});
    page.texts.push_back(DrawnText{72, 160, 11, "1. Scope"});
    page.texts.push_back(DrawnText{72, 176, 11, "- a bullet"});
    page.texts.push_back(DrawnText{72, 200, 11, "Plain text of the body, long enough"});
    page.texts.push_back(DrawnText{72, 215, 11, "to be the body size of the page."});
    page.texts.push_back(DrawnText{72, 260, 11, "Named in the outline"});
    page.texts.push_back(DrawnText{72, 290, 11, "A last paragraph with more words in it."});
    DrawnPage second = text_page({"Second page text."});
    // The page is drawn second, so it is source page 2, the target of the outline entry; the
    // entry's doubled space still matches the line "Named in the outline", which becomes a ##
    // heading.
    const Imported result =
        import_bytes(draw_pdf({second, page}, {DrawnOutline{"Named in  the outline", 2}}));
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(blocks(result.markdown).at(1),
              "# Big Title\n\n## Section heading\n\n1\\. Scope\n\n\\- a bullet\n\n"
              "Plain text of the body, long enough to be the body size of the page.\n\n"
              "## Named in the outline\n\nA last paragraph with more words in it.");
}

TEST(PdfImport, FiguresAreCutFromTheRenderedPage) {
    DrawnPage page = text_page({"A page with a picture and a background."});
    // A full-page background image.
    page.images.push_back(DrawnImage{0, 0, 595, 842, 20, 20});
    page.images.push_back(DrawnImage{100, 200, 200, 100, 400, 200});
    page.images.push_back(DrawnImage{100, 400, 200, 100, 100, 50});
    // Some of this one lies off the page.
    page.images.push_back(DrawnImage{-60, 600, 100, 100, 200, 200});
    // All of this one does.
    page.images.push_back(DrawnImage{700, 600, 100, 100, 200, 200});
    // Five images are drawn but the regex below must find only three figures, matching the 3
    // figures in the notice.
    const Imported result = import_bytes(draw_pdf({page}));
    ASSERT_EQ(result.error, "");
    // Group 2 captures the number after "PDF figure" in each figure's title; the body must be a
    // png or jpeg data URL in base64.
    const std::regex figure(
        R"re(!\[Figure from source page 1\]\(data:image/(png|jpeg);base64,[A-Za-z0-9+/=]+ "PDF figure ([0-9.]+)x"\))re");
    std::vector<std::string> scales;
    for (auto it = std::sregex_iterator(result.markdown.begin(), result.markdown.end(), figure);
         it != std::sregex_iterator(); ++it) {
        scales.push_back((*it)[2]);
    }
    EXPECT_EQ(scales, (std::vector<std::string>{"1.750", "0.500", "1.750"})) << result.markdown;
    EXPECT_TRUE(result.notice.starts_with("Imported 1 source pages, 0 tables, 3 figures"))
        << result.notice;
    // Cutting figures reports its own progress step after reading, so it is the last message.
    EXPECT_NE(result.progress.back().find("Preserving PDF figures · page 1 of 1"),
              std::string::npos);
}

TEST(PdfImport, LinksAreListedOncePerPage) {
    // Two links share one URL, one points inside the file to page 2, and one uses ftp.
    DrawnPage page = text_page({"Visit the site twice and page two."});
    page.links.push_back(DrawnLink{72, 80, 40, 12, "https://example.org/a(b)"});
    page.links.push_back(DrawnLink{120, 80, 40, 12, "https://example.org/a(b)"});
    page.links.push_back(DrawnLink{160, 80, 40, 12, "", 2});
    page.links.push_back(DrawnLink{200, 80, 40, 12, "ftp://example.org/file"});
    DrawnPage second = text_page({"The second page of the linked file."});
    const Imported result = import_bytes(draw_pdf({page, second}));
    ASSERT_EQ(result.error, "");
    // The repeated URL is listed once, its parentheses are percent-encoded as %28 and %29 so the
    // Markdown link target is not cut short, the page link becomes an anchor, and the ftp link is
    // left out, giving 2 links.
    EXPECT_EQ(blocks(result.markdown).front(),
              "Visit the site twice and page two.\n\nSource links: "
              "[Link 1](https://example.org/a%28b%29) · [Link 2](#source-page-2)");
    EXPECT_TRUE(result.notice.starts_with("Imported 2 source pages, 0 tables, 0 figures and 2 "
                                          "links."))
        << result.notice;
}

TEST(PdfImport, ScannedPagesGoToTheRecogniser) {
    // A page whose only text is "12" and whose only image covers the whole page; both pages of the
    // document are such scans.
    DrawnPage scan;
    scan.texts.push_back(DrawnText{72, 90, 11, "12"});
    scan.images.push_back(DrawnImage{0, 0, 595, 842, 60, 80});
    std::vector<std::size_t> seen;
    ImportOptions options;
    // Counts calls so the first page gets words and the second gets only white space.
    int calls = 0;
    options.recognize_text = [&](const ocr::RecognitionRequest &request)
        -> std::expected<ocr::RecognizedText, jobs::Error> {
        seen.push_back(request.png.size());
        EXPECT_EQ(request.language, "eng");
        if (++calls == 1) {
            // The escape in "1\\. Found words" below shows that recognised text goes through the
            // same escaping as drawn text.
            return ocr::RecognizedText{"1. Found words", 90};
        }
        // Text of only white space must yield the "[No readable text]" placeholder rather than an
        // empty section.
        return ocr::RecognizedText{"  \n", 0};
    };
    options.language = "eng";
    const Imported result = import_bytes(draw_pdf({scan, scan}), options);
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.markdown,
              "### Source page 1\n\n1\\. Found words\n\n### Source page 2\n\n[No readable text]");
    // Both scanned pages were sent to the recogniser.
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_NE(
        std::find(result.progress.begin(), result.progress.end(), "Recognizing PDF · page 2 of 2"),
        result.progress.end());

    options.recognize_text =
        [](const ocr::RecognitionRequest &) -> std::expected<ocr::RecognizedText, jobs::Error> {
        // A failing recogniser fails the whole import with the recogniser's own message.
        return std::unexpected(jobs::Error::failure(std::string(ocr::kRecognitionFailedMessage)));
    };
    EXPECT_EQ(import_bytes(draw_pdf({scan}), options).error, ocr::kRecognitionFailedMessage);
    // 21 scanned pages are refused with kPdfTooManyScansMessage, while 20 after pop_back import
    // without error.
    std::vector<DrawnPage> many(21, scan);
    options.recognize_text =
        [](const ocr::RecognitionRequest &) -> std::expected<ocr::RecognizedText, jobs::Error> {
        return ocr::RecognizedText{"text", 90};
    };
    EXPECT_EQ(import_bytes(draw_pdf(many), options).error, kPdfTooManyScansMessage);
    many.pop_back();
    EXPECT_EQ(import_bytes(draw_pdf(many), options).error, "");
}

TEST(PdfImport, Refusals) {
    // 51 pages must be refused while the 50 pages below are accepted.
    const std::vector<DrawnPage> fifty_one(51, text_page({"A page of a long document."}));
    std::vector<std::uint8_t> too_large = draw_pdf({text_page({"Small."})});
    // Valid PDF bytes padded with spaces to one byte over kMaxPdfBytes, so only the size can cause
    // the refusal.
    too_large.resize(kMaxPdfBytes + 1, ' ');
    struct Case {
        const char *name;
        std::vector<std::uint8_t> bytes;
        std::string_view message;
    };
    const Case cases[] = {
        {"51 pages", draw_pdf(fifty_one), kPdfTooManyPagesMessage},
        {"over 8 MiB", too_large, kPdfTooLargeMessage},
        {"not a PDF",
         {'%', 'P', 'D', 'F', '-', '1', '.', '4', '\n'},
         "This PDF could not be read."},
    };
    for (const Case &row : cases) {
        const Imported result = import_bytes(row.bytes);
        EXPECT_EQ(result.error, row.message) << row.name;
        // A refusal leaves no Markdown, no notice and no progress messages.
        EXPECT_EQ(result.markdown, "") << row.name;
        EXPECT_EQ(result.notice, "") << row.name;
        EXPECT_TRUE(result.progress.empty()) << row.name;
    }
    const std::vector<DrawnPage> fifty(50, text_page({"A page of a long document."}));
    EXPECT_EQ(import_bytes(draw_pdf(fifty)).error, "");
}

TEST(PdfImport, ARaisedSignalCancels) {
    jobs::CancellationToken token;
    ImportOptions options;
    options.signal = &token;
    // The first progress message raises the token, so the import must stop before finishing the
    // two pages and report a cancellation error rather than Markdown.
    options.progress = [&token](const std::string &) { token.raise(); };
    ImportSource source;
    source.kind = "pdf";
    source.bytes = draw_pdf({text_page({"One page."}), text_page({"Two pages."})});
    // options.signal points at the local token, which outlives this call.
    auto result = import_source(source, options);
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().is_cancelled());
}

} // namespace
} // namespace quorvello::imports
