// Scanned PDF pages read by the real recogniser: a page rendered to a picture and wrapped as an
// image-only PDF goes through the PDF import with this build's OCR worker.

#include "engine/import/dispatch.h"
#include "engine/pdf/tests/drawn_pdf.h"
#include "host/ocr/tests/drawn_text.h"
#include "host/ocr/worker_recognizer.h"

#include <gtest/gtest.h>

namespace quorvello::host::ocr {
namespace {

using testing::Background;

// Two sentences of plain prose, long enough to wrap at 1200 pixels; the recognised page text is
// scored against them.
constexpr const char *kScannedText =
    "The harbour office keeps its records on paper. Each page was scanned at the end of the "
    "season and filed as a picture without any text layer.";

// Builds a one-page PDF holding only the raster as an image and imports it with English OCR.
// Returns the import's Markdown or its error.
std::expected<std::string, jobs::Error> import_scan(const quorvello::ocr::Raster &raster) {
    pdf::testing::DrawnImage image;
    image.width = 595;
    // The display size keeps the raster's aspect ratio at a width of 595, computed in floating
    // point: 1200×500 pixels gives 595 × 500 / 1200 ≈ 247.9.
    image.height = 595.0 * raster.height / raster.width;
    image.pixel_width = static_cast<int>(raster.width);
    image.pixel_height = static_cast<int>(raster.height);
    image.rgba = raster.rgba;
    pdf::testing::DrawnPage page;
    page.height = image.height;
    page.images.push_back(image);
    imports::ImportSource source;
    source.kind = "pdf";
    source.bytes = pdf::testing::draw_pdf({page});
    imports::ImportOptions options;
    options.language = "eng";
    WorkerSettings settings;
    settings.executable = QUORVELLO_OCR_WORKER;
    // Recognition runs in the worker named by the build-time QUORVELLO_OCR_WORKER rather than one
    // found beside the test binary.
    options.recognize_text = worker_recognizer(settings);
    return imports::import_source(source, options);
}

TEST(ScannedPdf, APictureOfTextIsRecognised) {
    const auto markdown = import_scan(
        testing::draw_text(kScannedText, "DejaVu Sans 20", 1200, 500, Background::White));
    ASSERT_TRUE(markdown.has_value()) << markdown.error().message;
    ASSERT_TRUE(markdown->starts_with("### Source page 1\n\n")) << *markdown;
    const std::string text = markdown->substr(std::string("### Source page 1\n\n").size());
    // Up to 3 wrong code points per 100 drawn are allowed once the page heading is cut off.
    EXPECT_LE(testing::character_error_rate(text, kScannedText), 0.03) << text;
}

TEST(ScannedPdf, ABlankScanHasNoReadableText) {
    const auto markdown =
        import_scan(testing::draw_text("", "DejaVu Sans 20", 1200, 500, Background::White));
    ASSERT_TRUE(markdown.has_value()) << markdown.error().message;
    // An empty scan still imports: the page heading is followed by the placeholder rather than an
    // error.
    EXPECT_EQ(*markdown, "### Source page 1\n\n[No readable text]");
}

} // namespace
} // namespace quorvello::host::ocr
