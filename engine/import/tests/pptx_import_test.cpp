/*
 * Tests the PowerPoint importer on minimal packages assembled in memory rather than on real files.
 * presentation.xml lists one slide id per slide, each referring to rIdN; the relationships part
 * maps rIdN to slides/slideN.xml; and each slide part is built from shape, table and picture XML.
 * testing::import_parts runs the import of that part map as Pptx and returns Markdown or an error.
 * The tests cover the Markdown written for each slide, runs of white space, the slide limit, bad
 * relationship targets and size refusals.
 */
#include "engine/import/office_import.h"
#include "office_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvello::imports {
namespace {

// Declares the a, r and p prefixes on each root element so every prefixed name in the parts
// resolves.
constexpr const char *kNamespaces =
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
    " xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";

// Slide ids start at 256 for slide 1, and each refers to the relationship rId with the same
// number.
std::string presentation(std::size_t slides) {
    std::string xml = std::string("<p:presentation") + kNamespaces + "><p:sldIdLst>";
    for (std::size_t n = 1; n <= slides; ++n) {
        xml += "<p:sldId id=\"" + std::to_string(255 + n) + "\" r:id=\"rId" + std::to_string(n) +
               "\"/>";
    }
    return xml + "</p:sldIdLst></p:presentation>";
}

// Targets are relative to the ppt folder that holds presentation.xml, so "slides/slide1.xml" names
// ppt/slides/slide1.xml.
std::string relationships(std::size_t slides) {
    std::string xml = "<Relationships>";
    for (std::size_t n = 1; n <= slides; ++n) {
        xml += "<Relationship Id=\"rId" + std::to_string(n) + "\" Target=\"slides/slide" +
               std::to_string(n) + ".xml\"/>";
    }
    return xml + "</Relationships>";
}

// The placeholder XML goes inside nvPr, kTitle for a title shape or "" for a plain body shape.
// Each paragraph becomes one run, and an empty string gives a paragraph with an empty run.
std::string shape(const std::string &placeholder, const std::vector<std::string> &paragraphs) {
    std::string xml = "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"s\"/><p:nvPr>" + placeholder +
                      "</p:nvPr></p:nvSpPr><p:txBody>";
    for (const auto &paragraph : paragraphs) {
        xml += "<a:p><a:r><a:t>" + paragraph + "</a:t></a:r></a:p>";
    }
    return xml + "</p:txBody></p:sp>";
}

std::string slide(const std::string &shapes) {
    return std::string("<p:sld") + kNamespaces + "><p:cSld><p:spTree>" + shapes +
           "</p:spTree></p:cSld></p:sld>";
}

// Slide n of the list is stored as ppt/slides/sliden.xml, matching the targets written by
// relationships.
std::expected<std::string, jobs::Error> deck(const std::vector<std::string> &slides) {
    std::map<std::string, std::string> parts{
        {"ppt/presentation.xml", presentation(slides.size())},
        {"ppt/_rels/presentation.xml.rels", relationships(slides.size())}};
    for (std::size_t n = 1; n <= slides.size(); ++n) {
        parts["ppt/slides/slide" + std::to_string(n) + ".xml"] = slides[n - 1];
    }
    return testing::import_parts(parts, zip::OfficeKind::Pptx);
}

const std::string kTitle = "<p:ph type=\"title\"/>";

struct SlideCase {
    const char *name;
    std::vector<std::string> slides;
    const char *expected;
};

// Each case is a slide list and the exact Markdown expected for it.
std::vector<SlideCase> slide_cases() {
    const std::string table =
        "<p:graphicFrame><a:graphic><a:graphicData><a:tbl><a:tr><a:tc><a:txBody><a:p><a:r>"
        "<a:t>H1</a:t></a:r></a:p></a:txBody></a:tc><a:tc><a:txBody><a:p><a:r><a:t>H2</a:t>"
        "</a:r></a:p></a:txBody></a:tc></a:tr><a:tr><a:tc><a:txBody><a:p><a:r><a:t>x</a:t>"
        "</a:r></a:p></a:txBody></a:tc></a:tr></a:tbl></a:graphicData></a:graphic>"
        "</p:graphicFrame>";
    const std::string logo =
        "<p:pic><p:nvPicPr><p:cNvPr id=\"4\" name=\"p\" descr=\"Logo\"/></p:nvPicPr></p:pic>";
    return {
        {"TitleAndText",
         {slide(shape(kTitle, {"Plan"}) + shape("", {"Q1 * goals", "", "Second"}))},
         "## Plan\n\nQ1 \\* goals\n\nSecond"},
        {"CentreTitleJoinedBySpaces",
         {slide(shape("<p:ph type=\"ctrTitle\"/>", {"Big", "Day"}))},
         "## Big Day\n\n[No extractable text]"},
        {"OnlyAPicture", {slide(logo)}, "## [Image: Logo]\n\n[No extractable text]"},
        {"EmptySlideNumbered",
         {slide(shape(kTitle, {"A"})), slide(shape(kTitle, {"B"})), slide("")},
         "## A\n\n[No extractable text]\n\n## B\n\n[No extractable text]\n\n## Slide 3\n\n"
         "[No extractable text]"},
        {"TextBeforeTablesBeforePictures",
         {slide(logo + table + shape(kTitle, {"T"}) + shape("", {"body"}))},
         "## T\n\nbody\n\n| H1 | H2 |\n| --- | --- |\n| x |  |\n\n[Image: Logo]"},
        {"TableOnlyKeepsSlideNumberHeading",
         {slide(table)},
         "## Slide 1\n\n| H1 | H2 |\n| --- | --- |\n| x |  |"},
        {"FirstBodyItemBecomesHeading", {slide(shape("", {"First", "Next"}))}, "## First\n\nNext"},
        {"SecondTitleIsBody",
         {slide(shape(kTitle, {"One"}) + shape(kTitle, {"Two"}))},
         "## One\n\nTwo"},
    };
}

TEST(PptxImport, WritesOneSectionPerSlide) {
    for (const auto &c : slide_cases()) {
        const auto markdown = deck(c.slides);
        ASSERT_TRUE(markdown) << c.name << ": " << markdown.error().message;
        EXPECT_EQ(*markdown, c.expected) << c.name;
    }
}

// Regression: a run made only of white space was dropped, so "Hello" + " " + "world" read
// as "Helloworld". White space between elements (the indentation here) must stay no text.
TEST(PptxImport, RunsOfOnlyWhiteSpaceAreKept) {
    // The newlines and indentation between elements are not runs and must add no text, while the
    // single-space run between "Hello" and "world" is kept.
    const std::string runs = "<a:p>\n  <a:r><a:t>Hello</a:t></a:r>\n  <a:r><a:t> </a:t></a:r>\n"
                             "  <a:r><a:t>world</a:t></a:r>\n</a:p>";
    const std::string body = "<p:sp><p:nvSpPr><p:cNvPr id=\"3\" name=\"b\"/><p:nvPr/></p:nvSpPr>"
                             "<p:txBody>\n" +
                             runs + "\n<a:p>\n  <a:r><a:t>  </a:t></a:r>\n</a:p>\n" +
                             "</p:txBody></p:sp>";
    const std::string table =
        "<p:graphicFrame><a:graphic><a:graphicData><a:tbl>\n<a:tr>\n<a:tc><a:txBody>" + runs +
        "</a:txBody></a:tc>\n<a:tc><a:txBody><a:p><a:r><a:t>B</a:t></a:r></a:p></a:txBody>"
        "</a:tc>\n</a:tr>\n</a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
    // The same runs appear in a body shape and in a table cell, so both paths are checked.
    const auto markdown = deck({slide(shape(kTitle, {"Title"}) + "\n" + body + "\n" + table)});
    ASSERT_TRUE(markdown) << markdown.error().message;
    // The paragraph of nothing but spaces still says nothing.
    EXPECT_EQ(*markdown, "## Title\n\nHello world\n\n| Hello world | B |\n| --- | --- |");
}

TEST(PptxImport, Refuses201SlidesBeforeReadingAny) {
    // Only the two package parts exist and no slide part does, so refusing with the limit message
    // shows the count is checked before any slide is opened.
    std::map<std::string, std::string> parts{
        {"ppt/presentation.xml", presentation(201)},
        {"ppt/_rels/presentation.xml.rels", relationships(201)}};
    const auto markdown = testing::import_parts(parts, zip::OfficeKind::Pptx);
    ASSERT_FALSE(markdown);
    EXPECT_EQ(markdown.error().message, "Presentations support up to 200 slides.");
}

TEST(PptxImport, RefusesMissingSlidesAndUnsafeTargets) {
    // A parent-folder escape, a backslash path, an absolute URL and a target with no part each
    // fail with the same generic message, while slides/slide1.xml itself exists every time.
    const std::vector<std::string> targets = {"../slide1.xml", "slides\\slide1.xml",
                                              "http://x/slide1.xml", "slides/missing.xml"};
    for (const auto &target : targets) {
        std::map<std::string, std::string> parts{
            {"ppt/presentation.xml", presentation(1)},
            {"ppt/_rels/presentation.xml.rels",
             "<Relationships><Relationship Id=\"rId1\" Target=\"" + target +
                 "\"/></Relationships>"},
            {"ppt/slides/slide1.xml", slide("")}};
        const auto markdown = testing::import_parts(parts, zip::OfficeKind::Pptx);
        ASSERT_FALSE(markdown) << target;
        EXPECT_EQ(markdown.error().message, "This Office document is damaged or unsupported.");
    }
}

// A target starting with "/" is read from the package root, so /ppt/slides/slide1.xml names the
// part ppt/slides/slide1.xml.
TEST(PptxImport, AbsoluteTargetNamesThePartWithoutItsSlash) {
    std::map<std::string, std::string> parts{
        {"ppt/presentation.xml", presentation(1)},
        {"ppt/_rels/presentation.xml.rels",
         "<Relationships><Relationship Id=\"rId1\" Target=\"/ppt/slides/slide1.xml\"/>"
         "</Relationships>"},
        {"ppt/slides/slide1.xml", slide(shape(kTitle, {"Abs"}))}};
    const auto markdown = testing::import_parts(parts, zip::OfficeKind::Pptx);
    ASSERT_TRUE(markdown) << markdown.error().message;
    EXPECT_EQ(*markdown, "## Abs\n\n[No extractable text]");
}

TEST(PptxImport, RefusesOversizedTablesAndResults) {
    // One row of 33 cells, one over the 32-column limit; the cells hold a:t directly without a
    // txBody.
    std::string wide = "<a:tbl><a:tr>";
    for (int c = 0; c < 33; ++c) {
        wide += "<a:tc><a:t>c</a:t></a:tc>";
    }
    wide += "</a:tr></a:tbl>";
    const auto table = deck({slide(wide)});
    ASSERT_FALSE(table);
    EXPECT_EQ(table.error().message, "Tables support up to 1,000 rows and 32 columns.");

    // Each slide's text is compressible, so 200 of them pass the package read but not the
    // result limit.
    std::vector<std::string> slides(
        200, slide(shape(kTitle, {"T"}) + shape("", {std::string(6'000, 'w')})));
    // 200 slides, the most allowed, each carry 6,000 characters, about 1,200,000 in all, which is
    // more than the 1,048,576 bytes of 1 MiB.
    const auto big = deck(slides);
    ASSERT_FALSE(big);
    EXPECT_EQ(big.error().message, "Converted text exceeds 1 MiB.");
}

} // namespace
} // namespace quorvello::imports
