/*
 * Checks a picture file from its header alone, then decodes it, draws it on white at the reduced
 * size and encodes it again as the PNG that recognition reads. Each refusal becomes a plain
 * failure error carrying one of the header's messages.
 */
#include "engine/ocr/prepared_image.h"

#include "engine/ocr/foreign_image.h"
#include "engine/ocr/image_decode.h"
#include "engine/ocr/image_reduction.h"
#include "engine/ocr/png_encode.h"
#include "engine/render/image_header.h"

#include <optional>
#include <string>

namespace quorvello::ocr {
namespace {

std::unexpected<jobs::Error> fail(std::string_view message) {
    return std::unexpected(jobs::Error::failure(std::string(message)));
}

// Sides are tested before the product. So 8,193 × 10 fails on a side, 8,000 × 2,001 fails at
// 16,008,000 pixels, and 8,000 × 2,000 passes at exactly 16,000,000.
bool within_pixel_limits(std::uint32_t width, std::uint32_t height) {
    return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
           std::uint64_t{width} * height <= kMaxImagePixels;
}

} // namespace

std::expected<std::vector<std::uint8_t>, jobs::Error>
prepare_image(std::span<const std::uint8_t> bytes) {
    const std::optional<render::ImageHeader> header = render::read_image_header(bytes);
    if (!header) {
        // GIF and TIFF files are named by their signature so they meet the size and type
        // checks below instead of being called broken.
        const std::optional<ForeignHeader> foreign = read_foreign_header(bytes);
        if (!foreign) {
            return fail(kInvalidImageMessage);
        }
        if (!within_pixel_limits(foreign->width, foreign->height)) {
            return fail(kImagePixelsMessage);
        }
        return fail(kImageTypeMessage);
    }
    if (!within_pixel_limits(header->width, header->height)) {
        return fail(kImagePixelsMessage);
    }
    RgbImage flattened;
    {
        std::optional<Raster> raster = decode_image(bytes, *header);
        if (!raster) {
            return fail(kInvalidImageMessage);
        }
        flattened = flatten_on_white(*raster, reduced_size(raster->width, raster->height));
    }
    auto png = encode_png(flattened);
    if (!png) {
        return fail(kImageNotGeneratedMessage);
    }
    return std::move(*png);
}

} // namespace quorvello::ocr
