/*
 * Renders one PDF page to an 8-bit RGB image through poppler's Splash renderer. render_page first
 * caps the scale with capped_render_scale so the page stays near the pixel budget, and refuses any
 * side over the per-side limit before poppler allocates. It then draws with a callback that reads
 * the job's token and copies the bitmap rows into an image sized by render_pixel_size. Both
 * helpers are public, so callers can predict the output size for a page and scale without
 * rendering.
 */
#include "engine/pdf/page_render.h"

#include "engine/jobs/result.h"
#include "engine/pdf/runtime.h"

#include <PDFDoc.h>
#include <SplashOutputDev.h>
#include <splash/SplashBitmap.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace quorvello::pdf {

namespace {

// A side longer than this is refused before poppler allocates anything for it.
constexpr double kMaxSidePixels = 30'000.0;

jobs::Error not_generated() {
    return jobs::Error::failure(std::string(kImageNotGeneratedMessage));
}

bool abort_when_raised(void *data) {
    return static_cast<const jobs::JobContext *>(data)->token().is_raised();
}

// Annotations are the reader's overlay (form values, notes, link borders), not page content.
bool skip_annotation(Annot * /*annotation*/, void * /*data*/) {
    return false;
}

} // namespace

double capped_render_scale(PageSize size, double scale) {
    const double pixels = size.width * size.height * scale * scale;
    // The negated tests also catch NaN, and a zero or negative scale gives 0 even when the squared
    // product is positive.
    if (!std::isfinite(pixels) || !(pixels > 0) || !(scale > 0)) {
        return 0;
    }
    if (pixels <= kMaxRenderPixels) {
        return scale;
    }
    // A 612 × 792 page at scale 4 is 7,755,264 pixels, so the scale becomes 4 × √(3,000,000 /
    // 7,755,264) ≈ 2.488.
    return scale * std::sqrt(kMaxRenderPixels / pixels);
}

ocr::PixelSize render_pixel_size(PageSize size, double scale) {
    const auto side = [scale](double points) {
        // Clamping before ceil keeps the value in range for the cast: 612 × 2.488 ≈ 1522.6 becomes
        // 1523.
        const double pixels = std::ceil(std::clamp(points * scale, 1.0, kMaxSidePixels));
        return static_cast<std::uint32_t>(pixels);
    };
    return {side(size.width), side(size.height)};
}

std::expected<ocr::RgbImage, jobs::Error> render_page(PdfDocument &document, int page, double scale,
                                                      const jobs::JobContext &job) {
    ensure_runtime();
    TRY(job.check());
    if (page < 1 || page > document.page_count()) {
        return std::unexpected(not_generated());
    }
    const PageSize size = document.page_size(page);
    const double effective = capped_render_scale(size, scale);
    if (!(effective > 0) || size.width * effective > kMaxSidePixels ||
        size.height * effective > kMaxSidePixels) {
        return std::unexpected(not_generated());
    }
    SplashColor white = {255, 255, 255};
    // Bitmap rows are padded to 4 bytes and the paper is white.
    auto device = std::make_unique<SplashOutputDev>(splashModeRGB8, 4, false, white);
    device->setFreeTypeHinting(false, false);
    device->startDoc(&document.poppler());
    const double dpi = 72.0 * effective;
    // The const_cast only fits the callback's void pointer; abort_when_raised reads the job
    // through a const pointer.
    document.poppler().displayPage(device.get(), page, dpi, dpi, 0, false, true, false,
                                   &abort_when_raised, const_cast<jobs::JobContext *>(&job),
                                   &skip_annotation, nullptr);
    TRY(job.check());
    SplashBitmap *bitmap = device->getBitmap();
    if (bitmap == nullptr || bitmap->getDataPtr() == nullptr || bitmap->getWidth() < 1 ||
        bitmap->getHeight() < 1) {
        return std::unexpected(not_generated());
    }
    const ocr::PixelSize target = render_pixel_size(size, effective);
    ocr::RgbImage image;
    image.width = target.width;
    image.height = target.height;
    // The image starts white at render_pixel_size, since the bitmap's size may differ by rounding;
    // only the overlap is copied.
    image.rgb.assign(static_cast<std::size_t>(target.width) * target.height * 3, 255);
    const auto columns = std::min<std::size_t>(target.width, bitmap->getWidth());
    const auto rows = std::min<std::size_t>(target.height, bitmap->getHeight());
    const SplashColorPtr data = bitmap->getDataPtr();
    // The stride comes from the bitmap, not width × 3, so row padding is skipped.
    const auto row_size = static_cast<std::size_t>(bitmap->getRowSize());
    for (std::size_t row = 0; row < rows; ++row) {
        std::memcpy(image.rgb.data() + row * target.width * 3, data + row * row_size, columns * 3);
    }
    return image;
}

} // namespace quorvello::pdf
