#include "engine/ocr/png_encode.h"

#include <csetjmp>
#include <png.h>

namespace quorvello::ocr {

namespace {

void append_bytes(png_structp png, png_bytep data, png_size_t length) {
    auto *out = static_cast<std::vector<std::uint8_t> *>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void no_flush(png_structp /*png*/) {}

/// One pass over the rows. Fast zlib settings: rendered pages and pictures are mostly flat
/// areas, which the SUB filter at level 1 compresses nearly as well as the defaults at a
/// fraction of their time.
bool write_png(const RgbImage &image, std::vector<std::uint8_t> &out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, &append_bytes, &no_flush);
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_write_info(png, info);
    const std::size_t stride = static_cast<std::size_t>(image.width) * 3;
    for (std::uint32_t y = 0; y < image.height; ++y) {
        png_write_row(png, image.rgb.data() + stride * y);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

std::optional<std::vector<std::uint8_t>> encode_png(const RgbImage &image) {
    if (image.width == 0 || image.height == 0 ||
        image.rgb.size() != static_cast<std::size_t>(image.width) * image.height * 3) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(image.rgb.size() / 8);
    if (!write_png(image, bytes)) {
        return std::nullopt;
    }
    return bytes;
}

} // namespace quorvello::ocr
