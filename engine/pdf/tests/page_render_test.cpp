/*
 * Checks render_page and capped_render_scale on a one-page A4 document with a line of 24-point
 * text and a 4-point rule. It covers image size and colours at scale 1.5, the pixel cap,
 * cancellation, and pages out of range.
 */
#include "engine/pdf/page_render.h"

#include "engine/jobs/cancellation_token.h"
#include "engine/pdf/tests/drawn_pdf.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace quorvello::pdf {
namespace {

using testing::draw_pdf;
using testing::DrawnPage;
using testing::DrawnRule;
using testing::DrawnText;

PdfDocument a4_with_text() {
    DrawnPage page;
    page.texts.push_back(DrawnText{72, 100, 24, "Rendered words"});
    page.rules.push_back(DrawnRule{72, 200, 300, 200, 4});
    auto document = PdfDocument::load(draw_pdf({page}));
    EXPECT_TRUE(document.has_value());
    return std::move(*document);
}

std::array<std::uint8_t, 3> pixel(const ocr::RgbImage &image, std::uint32_t x, std::uint32_t y) {
    // Rows are packed three bytes per pixel with no padding, so pixel (200, 300) of an 893-wide
    // image starts at (300 · 893 + 200) · 3 = 804300.
    const std::size_t at = (static_cast<std::size_t>(y) * image.width + x) * 3;
    return {image.rgb[at], image.rgb[at + 1], image.rgb[at + 2]};
}

TEST(RenderPage, DrawsAnA4PageAtOneAndAHalfOnWhite) {
    PdfDocument document = a4_with_text();
    jobs::CancellationToken token;
    const jobs::JobContext job(token, {});
    auto image = render_page(document, 1, 1.5, job);
    ASSERT_TRUE(image.has_value()) << image.error().message;
    // 595 × 1.5 = 892.5 is rounded up to 893; 842 × 1.5 is 1263 exactly.
    EXPECT_EQ(image->width, 893u);
    EXPECT_EQ(image->height, 1263u);
    ASSERT_EQ(image->rgb.size(), 893u * 1263u * 3u);
    EXPECT_EQ(pixel(*image, 5, 5), (std::array<std::uint8_t, 3>{255, 255, 255}));
    // The 4-point rule at y = 200 is black across its middle.
    EXPECT_EQ(pixel(*image, 200, 300), (std::array<std::uint8_t, 3>{0, 0, 0}));
    std::size_t dark = 0;
    // The pixel area 108–450 × 120–150 is 72–300 × 80–100 in points, the band just above the
    // text's baseline.
    for (std::uint32_t x = 108; x < 450; ++x) {
        for (std::uint32_t y = 120; y < 150; ++y) {
            dark += pixel(*image, x, y)[0] < 128 ? 1 : 0;
        }
    }
    EXPECT_GT(dark, 500u) << "the words were not drawn";
}

TEST(RenderPage, CapsThePixelCount) {
    struct Case {
        double scale;
        double expected_scale;
    };
    const PageSize a4{595, 842};
    const Case cases[] = {
        {1.0, 1.0}, {1.5, 1.5}, {1.75, 1.75}, {3.0, std::sqrt(3e6 / (595.0 * 842.0))}};
    for (const Case &row : cases) {
        EXPECT_NEAR(capped_render_scale(a4, row.scale), row.expected_scale, 1e-9) << row.scale;
    }
    // A zero side, or sides whose product overflows, give scale 0.
    EXPECT_EQ(capped_render_scale(PageSize{0, 842}, 1.5), 0);
    EXPECT_EQ(capped_render_scale(PageSize{1e308, 1e308}, 1.5), 0);

    PdfDocument document = a4_with_text();
    jobs::CancellationToken token;
    auto image = render_page(document, 1, 4.0, jobs::JobContext(token, {}));
    ASSERT_TRUE(image.has_value());
    // Rounding each side up adds at most one row and one column to the capped area.
    EXPECT_LE(static_cast<double>(image->width) * image->height,
              3'000'000.0 + image->width + image->height + 1);
    // The lower bound shows the cap is used nearly in full rather than with a wide margin.
    EXPECT_GT(static_cast<double>(image->width) * image->height, 2'990'000.0);
}

TEST(RenderPage, ARaisedTokenStopsIt) {
    PdfDocument document = a4_with_text();
    jobs::CancellationToken token;
    token.raise();
    auto image = render_page(document, 1, 1.5, jobs::JobContext(token, {}));
    ASSERT_FALSE(image.has_value());
    EXPECT_TRUE(image.error().is_cancelled());
}

TEST(RenderPage, RefusesAPageThatIsNotThere) {
    PdfDocument document = a4_with_text();
    jobs::CancellationToken token;
    // The document has one page, so 0, 2 and −1 are all out of range.
    for (const int page : {0, 2, -1}) {
        auto image = render_page(document, page, 1.5, jobs::JobContext(token, {}));
        ASSERT_FALSE(image.has_value());
        EXPECT_EQ(image.error().message, kImageNotGeneratedMessage);
    }
}

} // namespace
} // namespace quorvello::pdf
