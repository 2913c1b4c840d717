/*
 * Checks collect_page_material on page 1 of PDFs drawn with draw_pdf. It covers how glyphs merge
 * into text runs and where their boxes lie, which strokes and images are kept, and how a clip
 * shrinks an image. It also covers the limits and cancellation that stop a walk, and agreement
 * with pdftotext's word boxes. Most tests go through walk, which uses default MaterialLimits and
 * no cancellation token.
 */
#include "engine/pdf/page_material.h"

#include "engine/pdf/tests/drawn_pdf.h"
#include "platform/tests/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <regex>
#include <string>

namespace quorvello::pdf {
namespace {

using testing::draw_pdf;
using testing::DrawnImage;
using testing::DrawnPage;
using testing::DrawnRule;
using testing::DrawnText;

// Uses EXPECT rather than ASSERT because it returns a value; on failure it answers an empty
// PageMaterial so the caller's checks fail. gtest evaluates the streamed error message only when
// the check fails.
PageMaterial walk(const std::vector<std::uint8_t> &bytes, PathFills fills = PathFills::Ignore) {
    auto document = PdfDocument::load(bytes);
    EXPECT_TRUE(document.has_value());
    auto material = collect_page_material(*document, 1, fills, MaterialLimits{}, nullptr);
    EXPECT_TRUE(material.has_value()) << material.error().message;
    return material ? std::move(*material) : PageMaterial{};
}

TEST(PageMaterial, MergesGlyphsIntoRunsWithTheirBoxes) {
    DrawnPage page;
    // "Hello world" and "Apart" share baseline 100 but lie far apart, so they stay two runs;
    // "Bigger" sits on another baseline.
    page.texts.push_back(DrawnText{72, 100, 12, "Hello world"});
    page.texts.push_back(DrawnText{300, 100, 12, "Apart"});
    page.texts.push_back(DrawnText{72, 130, 20, "Bigger"});
    const PageMaterial material = walk(draw_pdf({page}));
    ASSERT_EQ(material.texts.size(), 3u);
    EXPECT_EQ(material.texts[0].text, "Hello world");
    EXPECT_NEAR(material.texts[0].x, 72, 0.01);
    // The box top is 0.82 of the size above the baseline: 100 − 9.84 = 90.16.
    EXPECT_NEAR(material.texts[0].y, 100 - 0.82 * 12, 0.01);
    EXPECT_NEAR(material.texts[0].size, 12, 0.01);
    EXPECT_NEAR(material.texts[0].height, 12, 0.01);
    EXPECT_GT(material.texts[0].width, 50);
    EXPECT_LT(material.texts[0].width, 80);
    EXPECT_EQ(material.texts[1].text, "Apart");
    EXPECT_NEAR(material.texts[1].x, 300, 0.01);
    EXPECT_EQ(material.texts[2].text, "Bigger");
    EXPECT_NEAR(material.texts[2].size, 20, 0.01);
    // Runs on one baseline are joined by a space, and a new baseline starts a new line.
    EXPECT_EQ(material.text, "Hello world Apart\nBigger");
}

TEST(PageMaterial, KeepsStrokesAndImagesButNotSmallImages) {
    DrawnPage page;
    page.rules.push_back(DrawnRule{100, 200, 300, 200, 1});
    page.images.push_back(DrawnImage{100, 300, 200, 100, 40, 20});
    // A 10 × 10 point image is expected to be left out as too small.
    page.images.push_back(DrawnImage{100, 450, 10, 10, 4, 4});
    // Only the left half of this picture shows through its clip.
    page.images.push_back(DrawnImage{100, 500, 200, 100, 40, 20, 100, 500, 100, 100});
    const PageMaterial material = walk(draw_pdf({page}));
    ASSERT_EQ(material.graphics.size(), 3u);
    const GraphicBox &rule = material.graphics[0];
    EXPECT_EQ(rule.kind, GraphicKind::Path);
    EXPECT_NEAR(rule.x, 100, 0.01);
    EXPECT_NEAR(rule.y, 200, 0.01);
    EXPECT_NEAR(rule.width, 200, 0.01);
    EXPECT_NEAR(rule.height, 0, 0.01);
    const GraphicBox &picture = material.graphics[1];
    EXPECT_EQ(picture.kind, GraphicKind::Image);
    EXPECT_NEAR(picture.x, 100, 0.01);
    EXPECT_NEAR(picture.y, 300, 0.01);
    EXPECT_NEAR(picture.width, 200, 0.01);
    EXPECT_NEAR(picture.height, 100, 0.01);
    EXPECT_NEAR(picture.pixel_width.value_or(0), 40, 0.01);
    const GraphicBox &half = material.graphics[2];
    // The clip from x 100 to 200 shows half of the 200-point width, so 40 pixels shrink to 20. It
    // covers the full height, so all 20 pixel rows remain.
    EXPECT_NEAR(half.width, 100, 0.5);
    EXPECT_NEAR(half.pixel_width.value_or(0), 20, 0.3);
    EXPECT_NEAR(half.pixel_height.value_or(0), 20, 0.3);
}

TEST(PageMaterial, StopsAtTheTextItemLimit) {
    DrawnPage page;
    for (int row = 0; row < 60; ++row) {
        for (int column = 0; column < 10; ++column) {
            // 600 six-point one-letter words, 55 points apart, so none merge into a shared run.
            page.texts.push_back(DrawnText{20.0 + column * 55, 20.0 + row * 13, 6, "w"});
        }
    }
    auto document = PdfDocument::load(draw_pdf({page}));
    ASSERT_TRUE(document.has_value());
    MaterialLimits limits;
    limits.text_items = 500;
    // A limit of 500 fails with 600 items while a limit of 600 passes, so reaching the limit
    // exactly is allowed.
    auto material = collect_page_material(*document, 1, PathFills::Ignore, limits, nullptr);
    ASSERT_FALSE(material.has_value());
    EXPECT_EQ(material.error().message, kTooManyTextItemsMessage);
    limits.text_items = 600;
    EXPECT_TRUE(collect_page_material(*document, 1, PathFills::Ignore, limits, nullptr));
    // text_items stays at 600 here, so only the operation limit of 100 can fail.
    limits.operations = 100;
    material = collect_page_material(*document, 1, PathFills::Ignore, limits, nullptr);
    ASSERT_FALSE(material.has_value());
    EXPECT_EQ(material.error().message, kTooManyOperationsMessage);
    // Reset so that only the byte limit applies; the page's text is expected to pass 1000 bytes.
    limits = MaterialLimits{};
    limits.text_bytes = 1000;
    material = collect_page_material(*document, 1, PathFills::Ignore, limits, nullptr);
    ASSERT_FALSE(material.has_value());
    EXPECT_EQ(material.error().message, kTextTooLargeMessage);
    jobs::CancellationToken token;
    // Raised before the call, the token alone turns the result into a cancellation.
    token.raise();
    material = collect_page_material(*document, 1, PathFills::Ignore, MaterialLimits{}, &token);
    ASSERT_FALSE(material.has_value());
    EXPECT_TRUE(material.error().is_cancelled());
}

// The words' boxes agree with poppler's own text extraction (pdftotext -bbox-layout).
TEST(PageMaterial, AgreesWithPdftotextOnWordPositions) {
    DrawnPage page;
    page.texts.push_back(DrawnText{72, 100, 12, "Alpha"});
    page.texts.push_back(DrawnText{200, 160, 18, "Beta"});
    page.texts.push_back(DrawnText{350, 400, 9, "Gamma"});
    const std::vector<std::uint8_t> bytes = draw_pdf({page});
    const PageMaterial material = walk(bytes);
    platform::testing::TempFolder folder;
    const auto file = folder.write("in.pdf", std::string(bytes.begin(), bytes.end()));
    const auto html = folder / "out.html";
    const std::string command =
        "pdftotext -bbox-layout '" + file.string() + "' '" + html.string() + "'";
    // Needs pdftotext on the path; the single quotes keep any spaces in the temporary paths
    // intact.
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string text = platform::testing::read_bytes(html);
    // Captures xMin, yMin, xMax, yMax and the word, in that order, from each word element.
    const std::regex word(
        R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]+)</word>)re");
    std::size_t seen = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), word);
         it != std::sregex_iterator(); ++it) {
        const std::string name = (*it)[5];
        // Boxes are matched by their text, so each drawn word must come out as exactly one run.
        const auto found = std::find_if(material.texts.begin(), material.texts.end(),
                                        [&](const TextBox &box) { return box.text == name; });
        ASSERT_NE(found, material.texts.end()) << name;
        EXPECT_NEAR(found->x, std::stod((*it)[1]), 0.5) << name;
        EXPECT_NEAR(found->right(), std::stod((*it)[3]), 0.5) << name;
        // pdftotext's box spans ascent to descent; ours starts 0.82 of the size above the baseline.
        EXPECT_LT(std::abs(found->y - std::stod((*it)[2])), 0.3 * found->size) << name;
        ++seen;
    }
    // All three words must also appear in pdftotext's output.
    EXPECT_EQ(seen, 3u);
}

} // namespace
} // namespace quorvello::pdf
