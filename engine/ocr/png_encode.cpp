#include "engine/ocr/png_encode.h"

#include <png.h>

namespace quorvello::ocr {

std::optional<std::vector<std::uint8_t>> encode_png(const RgbImage &image) {
    png_image description{};
    description.version = PNG_IMAGE_VERSION;
    description.width = image.width;
    description.height = image.height;
    description.format = PNG_FORMAT_RGB;
    // The first call measures, the second writes; the simplified API reports errors by value.
    png_alloc_size_t size = 0;
    if (png_image_write_to_memory(&description, nullptr, &size, 0, image.rgb.data(), 0, nullptr) ==
        0) {
        png_image_free(&description);
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(size);
    if (png_image_write_to_memory(&description, bytes.data(), &size, 0, image.rgb.data(), 0,
                                  nullptr) == 0) {
        png_image_free(&description);
        return std::nullopt;
    }
    bytes.resize(size);
    return bytes;
}

} // namespace quorvello::ocr
