/*
 * Turns PNG, WebP, BMP and JPEG bytes into an RGBA raster and checks it against the size a header
 * stated. decode_image picks the decoder from the expected format, so the bytes are not sniffed
 * here. PNG goes through libpng's simplified API and WebP through libwebp's decode-into-buffer
 * call.
 */
#include "engine/ocr/image_decode.h"

#include <png.h>
#include <webp/decode.h>

#include <limits>

namespace quorvello::ocr {
namespace {

std::optional<Raster> decode_png(std::span<const std::uint8_t> bytes) {
    // The simplified API reports every libpng error through its return values, so a damaged
    // file never jumps out of this function.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) {
        png_image_free(&image);
        return std::nullopt;
    }
    // Set after begin_read so that finish_read converts any PNG colour type to 8-bit RGBA, and so
    // that PNG_IMAGE_SIZE sizes the buffer for that format.
    image.format = PNG_FORMAT_RGBA;
    Raster raster;
    raster.width = image.width;
    raster.height = image.height;
    raster.rgba.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 lets libpng use the packed width × 4.
    if (png_image_finish_read(&image, nullptr, raster.rgba.data(), 0, nullptr) == 0) {
        // png_image_free releases what begin_read allocated, on each failure path as well as on
        // success.
        png_image_free(&image);
        return std::nullopt;
    }
    png_image_free(&image);
    return raster;
}

std::optional<Raster> decode_webp(std::span<const std::uint8_t> bytes) {
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK ||
        features.has_animation != 0 || features.width <= 0 || features.height <= 0) {
        return std::nullopt;
    }
    Raster raster;
    raster.width = static_cast<std::uint32_t>(features.width);
    raster.height = static_cast<std::uint32_t>(features.height);
    raster.rgba.resize(std::size_t{raster.width} * raster.height * 4);
    const int stride = features.width * 4;
    // The buffer is exactly height × stride bytes; a null result means the decode failed.
    if (WebPDecodeRGBAInto(bytes.data(), bytes.size(), raster.rgba.data(), raster.rgba.size(),
                           stride) == nullptr) {
        return std::nullopt;
    }
    return raster;
}

} // namespace

std::optional<Raster> decode_image(std::span<const std::uint8_t> bytes,
                                   const render::ImageHeader &expected) {
    std::optional<Raster> raster;
    std::uint32_t stored_width = 0;
    std::uint32_t stored_height = 0;
    switch (expected.format) {
    case render::ImageFormat::Png:
        raster = decode_png(bytes);
        break;
    case render::ImageFormat::Webp:
        raster = decode_webp(bytes);
        break;
    case render::ImageFormat::Bmp:
        raster = decode_bmp(bytes);
        break;
    case render::ImageFormat::Jpeg:
        raster = decode_jpeg(bytes);
        break;
    }
    if (!raster) {
        return std::nullopt;
    }
    stored_width = raster->width;
    stored_height = raster->height;
    // A JPEG may have been turned upright; its stored size is the same pair in either order.
    const bool same = (stored_width == expected.width && stored_height == expected.height) ||
                      (expected.format == render::ImageFormat::Jpeg &&
                       stored_width == expected.height && stored_height == expected.width);
    // Example: a header stating 4000 × 3000 accepts a JPEG decoded as 3000 × 4000 after a quarter
    // turn; other formats must match in order.
    if (!same) {
        return std::nullopt;
    }
    return raster;
}

} // namespace quorvello::ocr
