/*
 * Builds real image files for the render tests: grey pictures of pixel value 0x80 made by libpng,
 * libjpeg and libwebp, plus a hand-written BMP, any of which can be turned into a Base64 data URL.
 * Each encoder returns the finished file as a byte vector, copying out of and freeing the buffer
 * that libjpeg or libwebp allocated. A failing PNG or WebP encode throws std::runtime_error.
 */
#include "engine/render/tests/image_fixtures.h"

#include "engine/text/base64.h"

#include <jpeglib.h>
#include <png.h>
#include <webp/encode.h>

#include <cstdlib>
#include <stdexcept>

namespace quorvello::render::testing {
namespace {

std::vector<std::uint8_t> grey_pixels(std::uint32_t width, std::uint32_t height, int channels) {
    // Starting from std::size_t{width} makes the whole product size_t, so large sizes do not
    // overflow 32-bit arithmetic.
    return std::vector<std::uint8_t>(std::size_t{width} * height * channels, 0x80);
}

Bytes take_webp(std::uint8_t *out, std::size_t size) {
    // libwebp's encode calls return a size of 0 on failure.
    if (size == 0) {
        throw std::runtime_error("WebP encoding failed");
    }
    Bytes bytes(out, out + size);
    // The buffer is libwebp's own, so it is released with WebPFree after copying.
    WebPFree(out);
    return bytes;
}

void put_le(Bytes &b, std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) {
        b.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

} // namespace

Bytes encode_png(std::uint32_t width, std::uint32_t height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_GRAY;
    const auto pixels = grey_pixels(width, height, 1);
    png_alloc_size_t size = 0;
    // The first call, with no buffer, only stores the needed size; the second writes into a buffer
    // of that size, and size then holds the bytes written.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr)) {
        throw std::runtime_error("PNG size query failed");
    }
    Bytes out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr)) {
        throw std::runtime_error("PNG encoding failed");
    }
    out.resize(size);
    return out;
}

Bytes encode_jpeg(std::uint32_t width, std::uint32_t height) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates and grows this buffer itself; it is copied and then freed with std::free.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
    // jpeg_set_defaults reads in_color_space, so the colour settings must be set before it.
    jpeg_set_defaults(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    auto row = grey_pixels(width, 1, 1);
    // The same grey row is written for every scanline.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

Bytes encode_webp_lossy(std::uint32_t width, std::uint32_t height) {
    const auto pixels = grey_pixels(width, height, 3);
    std::uint8_t *out = nullptr;
    const std::size_t size =
        WebPEncodeRGB(pixels.data(), static_cast<int>(width), static_cast<int>(height),
                      static_cast<int>(width * 3), 75.0F, &out);
    return take_webp(out, size);
}

Bytes encode_webp_lossless(std::uint32_t width, std::uint32_t height) {
    const auto pixels = grey_pixels(width, height, 3);
    std::uint8_t *out = nullptr;
    const std::size_t size =
        WebPEncodeLosslessRGB(pixels.data(), static_cast<int>(width), static_cast<int>(height),
                              static_cast<int>(width * 3), &out);
    return take_webp(out, size);
}

Bytes encode_webp_extended(std::uint32_t width, std::uint32_t height) {
    auto pixels = grey_pixels(width, height, 4);
    for (std::size_t i = 3; i < pixels.size(); i += 4) {
        pixels[i] = 0x40; // translucent, so the encoder must write an alpha chunk
    }
    std::uint8_t *out = nullptr;
    const std::size_t size =
        WebPEncodeRGBA(pixels.data(), static_cast<int>(width), static_cast<int>(height),
                       static_cast<int>(width * 4), 75.0F, &out);
    return take_webp(out, size);
}

Bytes encode_bmp(std::int32_t width, std::int32_t height) {
    const std::uint32_t rows = static_cast<std::uint32_t>(height < 0 ? -height : height);
    // BMP rows are padded to a multiple of 4 bytes: width 3 takes 9 bytes, padded to 12.
    const std::uint32_t stride = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3U;
    const std::uint32_t pixel_bytes = stride * rows;
    // 54 is the 14-byte file header plus the 40-byte info header, which is where the pixel data
    // starts. The fields follow in order: file size, reserved, pixel offset, info header size,
    // width, height, planes, bits per pixel, compression 0 and pixel byte count.
    Bytes b{'B', 'M'};
    put_le(b, 54 + pixel_bytes, 4);
    put_le(b, 0, 4);
    put_le(b, 54, 4);
    put_le(b, 40, 4);
    put_le(b, static_cast<std::uint32_t>(width), 4);
    put_le(b, static_cast<std::uint32_t>(height), 4);
    put_le(b, 1, 2);
    put_le(b, 24, 2);
    put_le(b, 0, 4);
    put_le(b, pixel_bytes, 4);
    put_le(b, 2835, 4);
    put_le(b, 2835, 4);
    put_le(b, 0, 4);
    put_le(b, 0, 4);
    b.resize(b.size() + pixel_bytes, 0x80);
    return b;
}

std::string to_base64(const Bytes &bytes) {
    return text::encode_base64({reinterpret_cast<const char *>(bytes.data()), bytes.size()});
}

std::string data_url(const std::string &type, const Bytes &bytes) {
    return "data:image/" + type + ";base64," + to_base64(bytes);
}

} // namespace quorvello::render::testing
