/*
 * Tests the presentation export in stages. slide_sections splits Markdown into titled sections,
 * and deck_slides cuts those into numbered slides within a size and count limit.
 * presentation_bytes runs the whole path to a PPTX package, which zip::office_parts unpacks so the
 * XML parts can be searched. Failures come back through the returned values' error() message.
 */
#include "engine/export/pptx_export.h"
#include "engine/export/pptx_slides.h"
#include "engine/zip/package_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvello::exports {
namespace {

struct SectionCase {
    const char *name;
    const char *markdown;
    std::vector<std::pair<std::string, std::string>> expected;
};

std::vector<SectionCase> section_cases() {
    // Text before the first heading goes into a section titled "Document", and an empty heading is
    // titled "Section". Level-three headings and list items become body paragraphs, and a link is
    // written as its text followed by its target in parentheses.
    return {
        {"EmptyDocument", "", {{"Document", ""}}},
        {"TextThenHeading", "Hello\n\n# Intro\n\nBody", {{"Document", "Hello"}, {"Intro", "Body"}}},
        {"HeadingFirst", "# Intro\n\nBody", {{"Intro", "Body"}}},
        {"LevelThreeIsAParagraph", "## A\n\n### Sub\n\n- one\n- two", {{"A", "Sub\n\none\n\ntwo"}}},
        {"LinkAfterItsText", "# L\n\nSee [docs](a.md) now", {{"L", "See docs (a.md) now"}}},
        {"CodeAndTableCells",
         "# C\n\n```\nx = 1\n```\n\n| h |\n|---|\n| v |",
         {{"C", "x = 1\n\n\nh\n\nv"}}},
        {"EmptyHeadingIsSection", "#\n\ntext", {{"Section", "text"}}},
        {"HeadingWithoutBody", "# A\n# B", {{"A", ""}, {"B", ""}}},
        {"DollarIsText", "# M\n\n$x$", {{"M", "$x$"}}},
    };
}

TEST(PptxSlides, SplitsSectionsAtLevelOneAndTwoHeadings) {
    for (const auto &c : section_cases()) {
        const auto sections = slide_sections(c.markdown);
        ASSERT_EQ(sections.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < sections.size(); ++i) {
            EXPECT_EQ(sections[i].title, c.expected[i].first) << c.name;
            EXPECT_EQ(sections[i].body, c.expected[i].second) << c.name;
        }
    }
}

TEST(PptxSlides, CutsLongBodiesIntoContinuedSlides) {
    // The counts fit a cut every 600 code points: 1,500 gives 600, 600 and 300, so "Long" takes
    // three slides. "Next" is numbered 4 because numbering counts the continued slides too.
    const auto slides = deck_slides({{"Long", std::string(1'500, 'x')}, {"Next", ""}});
    ASSERT_TRUE(slides);
    ASSERT_EQ(slides->size(), 4U);
    EXPECT_EQ((*slides)[0].title, "Long");
    EXPECT_EQ((*slides)[1].title, "Long (continued)");
    EXPECT_EQ((*slides)[2].title, "Long (continued)");
    EXPECT_EQ((*slides)[2].body.size(), 300U);
    EXPECT_EQ((*slides)[3].title, "Next");
    EXPECT_EQ((*slides)[3].number, 4U);

    // Code points, not bytes, are counted.
    std::string accents;
    // Each é is two UTF-8 bytes, so 601 of them are 1,202 bytes but 601 code points. That spills
    // exactly one onto a second slide.
    for (int i = 0; i < 601; ++i) {
        accents += "é";
    }
    const auto two = deck_slides({{"E", accents}});
    ASSERT_TRUE(two);
    ASSERT_EQ(two->size(), 2U);
    EXPECT_EQ((*two)[1].body, "é");
}

TEST(PptxSlides, RefusesThe201stSlide) {
    // Exactly 200 sections pass. The 201st is refused with the same message whether deck_slides is
    // called directly or reached from Markdown through presentation_bytes.
    std::vector<SlideSection> sections(200, {"S", ""});
    EXPECT_TRUE(deck_slides(sections));
    sections.push_back({"S", ""});
    const auto slides = deck_slides(sections);
    ASSERT_FALSE(slides);
    EXPECT_EQ(slides.error().message, "Presentation export supports up to 200 slides.");

    std::string markdown;
    for (int i = 0; i < 201; ++i) {
        markdown += "# S" + std::to_string(i) + "\n\n";
    }
    const auto bytes = presentation_bytes(markdown);
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error().message, "Presentation export supports up to 200 slides.");
}

TEST(PptxExport, WritesSlidesWithTheirBoxes) {
    const auto bytes = presentation_bytes("# Plan <&>\n\nLine one\nline two\n\n## Next\n");
    ASSERT_TRUE(bytes) << bytes.error().message;
    const auto parts = zip::office_parts(*bytes, zip::OfficeKind::Pptx);
    ASSERT_TRUE(parts) << parts.error().message;
    const auto &presentation = parts->at("ppt/presentation.xml");
    // Slide size in EMUs at 914,400 per inch, which gives a 13.333 by 7.5 inch page.
    EXPECT_NE(presentation.find("<p:sldSz cx=\"12192000\" cy=\"6858000\"/>"), std::string::npos);
    EXPECT_NE(presentation.find("r:id=\"rId11\""), std::string::npos);
    const auto &first = parts->at("ppt/slides/slide1.xml");
    EXPECT_NE(first.find("<a:srgbClr val=\"FBFAF7\"/>"), std::string::npos);
    // Markup characters in a title are escaped as XML entities.
    EXPECT_NE(first.find("Plan &lt;&amp;&gt;"), std::string::npos);
    // Positions and sizes in EMUs of the title box, the body box below it and the slide-number box
    // at the bottom right.
    EXPECT_NE(
        first.find("<a:off x=\"640080\" y=\"365760\"/><a:ext cx=\"10881360\" cy=\"822960\"/>"),
        std::string::npos);
    EXPECT_NE(
        first.find("<a:off x=\"640080\" y=\"1417320\"/><a:ext cx=\"10881360\" cy=\"4663440\"/>"),
        std::string::npos);
    EXPECT_NE(
        first.find("<a:off x=\"10789920\" y=\"6400800\"/><a:ext cx=\"640080\" cy=\"228600\"/>"),
        std::string::npos);
    // Two text sizes, 28 and 18 point, since sz counts hundredths of a point.
    EXPECT_NE(first.find("sz=\"2800\""), std::string::npos);
    EXPECT_NE(first.find("sz=\"1800\""), std::string::npos);
    EXPECT_NE(first.find("anchor=\"t\""), std::string::npos);
    EXPECT_NE(first.find("<a:normAutofit/>"), std::string::npos);
    // Each source line of the paragraph becomes its own text element.
    EXPECT_NE(first.find("<a:t>Line one</a:t>"), std::string::npos);
    EXPECT_NE(first.find("<a:t>line two</a:t>"), std::string::npos);
    EXPECT_NE(first.find("type=\"slidenum\""), std::string::npos);
    // The second slide's number field holds the text 2.
    EXPECT_NE(parts->at("ppt/slides/slide2.xml").find("<a:t>2</a:t></a:fld>"), std::string::npos);
}

} // namespace
} // namespace quorvello::exports
