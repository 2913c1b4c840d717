/*
 * Cuts figure regions out of a rendered PDF page and writes each as a Markdown image carrying a
 * data URL. figure_pixels maps a layout box in points to a pixel rectangle clipped to the bitmap,
 * copy_rect copies those pixels out of the page, reduce scales the copy down when the picture's
 * own resolution is lower, and crop_figure then chooses PNG or a shorter JPEG. figure_title
 * records the scale the picture was finally kept at.
 */
#include "engine/import/pdf_figure.h"

#include "engine/ocr/png_encode.h"
#include "engine/pdf/jpeg_encode.h"
#include "engine/pdf/page_render.h"
#include "engine/text/base64.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace quorvello::imports {

namespace {

constexpr double kMargin = 2;
constexpr std::size_t kJpegThreshold = 24'000;
constexpr int kJpegQuality = 76;

// A pixel coordinate from points, clamped before it becomes an integer.
double clamp_pixels(double value) {
    // Non-finite values become 0 and finite ones stay within ±1e9, so the later conversions to
    // uint32 start from a bounded number.
    return std::isfinite(value) ? std::clamp(value, -1e9, 1e9) : 0;
}

std::string data_url(std::string_view type, const std::vector<std::uint8_t> &bytes) {
    return "data:image/" + std::string(type) + ";base64," +
           text::encode_base64(
               std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
}

// Copies row by row from a row-major page of three bytes per pixel; the rectangle must lie inside
// the page, which figure_pixels ensures by clipping to the bitmap.
ocr::RgbImage copy_rect(const ocr::RgbImage &page, const PixelRect &rect) {
    ocr::RgbImage copy;
    copy.width = rect.width;
    copy.height = rect.height;
    copy.rgb.resize(std::size_t{rect.width} * rect.height * 3);
    for (std::uint32_t row = 0; row < rect.height; ++row) {
        const std::size_t from = (std::size_t{rect.top + row} * page.width + rect.left) * 3;
        std::copy_n(
            page.rgb.begin() + static_cast<std::ptrdiff_t>(from), std::size_t{rect.width} * 3,
            copy.rgb.begin() + static_cast<std::ptrdiff_t>(std::size_t{row} * rect.width * 3));
    }
    return copy;
}

ocr::RgbImage reduce(const ocr::RgbImage &image, ocr::PixelSize size) {
    ocr::Raster raster;
    raster.width = image.width;
    raster.height = image.height;
    // Expands to RGBA with full alpha, so flatten_on_white receives an opaque raster together with
    // the target size.
    raster.rgba.resize(std::size_t{image.width} * image.height * 4);
    for (std::size_t pixel = 0; pixel < std::size_t{image.width} * image.height; ++pixel) {
        std::copy_n(image.rgb.begin() + static_cast<std::ptrdiff_t>(pixel * 3), 3,
                    raster.rgba.begin() + static_cast<std::ptrdiff_t>(pixel * 4));
        raster.rgba[pixel * 4 + 3] = 255;
    }
    return ocr::flatten_on_white(raster, size);
}

} // namespace

std::optional<PixelRect> figure_pixels(const pdf::Box &figure, double scale,
                                       std::uint32_t bitmap_width, std::uint32_t bitmap_height) {
    // Example: a box at (10, 20) sized 100 × 50 points at scale 2 gives left 16, top 36, right 16
    // + 208 = 224 and bottom 36 + 108 = 144; in a bitmap 200 pixels wide the width becomes 200 −
    // 16 = 184 and the height stays 108.
    const double left = clamp_pixels(std::floor((figure.x - kMargin) * scale));
    const double top = clamp_pixels(std::floor((figure.y - kMargin) * scale));
    // right and bottom build on the unclipped left and top, so clipping the start never pushes the
    // far edge outward.
    const double right = left + clamp_pixels(std::ceil((figure.width + 2 * kMargin) * scale));
    const double bottom = top + clamp_pixels(std::ceil((figure.height + 2 * kMargin) * scale));
    const double clamped_left = std::max(0.0, left);
    const double clamped_top = std::max(0.0, top);
    const double width = std::min(static_cast<double>(bitmap_width), right) - clamped_left;
    const double height = std::min(static_cast<double>(bitmap_height), bottom) - clamped_top;
    // Written as negations so a NaN width or height also gives nothing.
    if (!(width >= 1) || !(height >= 1)) {
        return std::nullopt;
    }
    return PixelRect{static_cast<std::uint32_t>(clamped_left),
                     static_cast<std::uint32_t>(clamped_top), static_cast<std::uint32_t>(width),
                     static_cast<std::uint32_t>(height)};
}

std::string figure_title(double scale) {
    char buffer[64];
    // to_chars ignores the locale, so 1.5 always gives "PDF figure 1.500x"; if it fails the number
    // is left out, giving "PDF figure x".
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, clamp_pixels(scale),
                                            std::chars_format::fixed, 3);
    return "PDF figure " + std::string(buffer, error == std::errc{} ? end : buffer) + "x";
}

std::expected<std::optional<std::string>, jobs::Error>
crop_figure(const ocr::RgbImage &page, const PdfLayoutPart &figure, double scale, int page_number) {
    const std::optional<PixelRect> rect = figure_pixels(figure, scale, page.width, page.height);
    if (!rect) {
        return std::optional<std::string>();
    }
    ocr::RgbImage copy = copy_rect(page, *rect);
    double effective = scale;
    // Needs both pixel sizes and a positive box; native is then the smallest of the render scale
    // and the picture's pixels per point on each axis.
    if (figure.pixel_width && figure.pixel_height && figure.width > 0 && figure.height > 0) {
        const double native = std::min(
            {scale, *figure.pixel_width / figure.width, *figure.pixel_height / figure.height});
        // Example: at scale 1.75 a figure 200 points wide holding 150 pixels has native 0.75,
        // below 0.95 × 1.75 = 1.6625, so a copy 350 pixels wide becomes round(350 × 0.75 / 1.75) =
        // 150; pictures within 5% of the scale are kept as rendered.
        if (std::isfinite(native) && native > 0 && native < 0.95 * scale) {
            const auto side = [native, scale](std::uint32_t pixels) {
                // Each side keeps at least one pixel.
                return static_cast<std::uint32_t>(
                    std::max(1.0, std::round(static_cast<double>(pixels) * native / scale)));
            };
            copy = reduce(copy, {side(copy.width), side(copy.height)});
            effective = native;
        }
    }
    const auto png = ocr::encode_png(copy);
    if (!png) {
        return std::unexpected(jobs::Error::failure(std::string(pdf::kImageNotGeneratedMessage)));
    }
    std::string url = data_url("png", *png);
    // JPEG is tried only for large PNG URLs and kept only when at least 10% shorter: a
    // 40,000-character PNG URL gives way to a 30,000-character JPEG one, not to a 37,000-character
    // one; if JPEG encoding fails the PNG stays.
    if (url.size() > kJpegThreshold) {
        if (const auto jpeg = pdf::encode_jpeg(copy, kJpegQuality)) {
            std::string jpeg_url = data_url("jpeg", *jpeg);
            if (static_cast<double>(jpeg_url.size()) < 0.9 * static_cast<double>(url.size())) {
                url = std::move(jpeg_url);
            }
        }
    }
    // The title carries effective, so a reduced picture shows its native scale rather than the
    // render scale.
    return "![Figure from source page " + std::to_string(page_number) + "](" + url + " \"" +
           figure_title(effective) + "\")";
}

} // namespace quorvello::imports
