#include "engine/pdf/jpeg_encode.h"

#include "engine/ocr/jpeg_errors.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace quorvello::pdf {

namespace {

/// Owns the compressor and libjpeg's output buffer, also when an error jumps out of libjpeg.
struct Compressor {
    jpeg_compress_struct info{};
    ocr::JpegErrors errors{};
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    Compressor() {
        info.err = errors.install();
        jpeg_create_compress(&info);
    }
    ~Compressor() {
        jpeg_destroy_compress(&info);
        std::free(buffer);
    }
    Compressor(const Compressor &) = delete;
    Compressor &operator=(const Compressor &) = delete;
};

/// Writes every row; false when libjpeg fails. Kept apart from the caller so that no object
/// with a destructor lives across the setjmp.
bool write_rows(Compressor &jpeg, const ocr::RgbImage &image, int quality) {
    jpeg_compress_struct &info = jpeg.info;
    if (setjmp(jpeg.errors.jump) != 0) {
        return false;
    }
    jpeg_mem_dest(&info, &jpeg.buffer, &jpeg.size);
    info.image_width = image.width;
    info.image_height = image.height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    const std::size_t stride = std::size_t{image.width} * 3;
    while (info.next_scanline < info.image_height) {
        // libjpeg's row type is not const, though it only reads the rows it is given.
        auto *row = const_cast<JSAMPLE *>(image.rgb.data() + info.next_scanline * stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    return true;
}

} // namespace

std::optional<std::vector<std::uint8_t>> encode_jpeg(const ocr::RgbImage &image, int quality) {
    if (image.width == 0 || image.height == 0 ||
        image.rgb.size() != std::size_t{image.width} * image.height * 3) {
        return std::nullopt;
    }
    Compressor jpeg;
    if (!write_rows(jpeg, image, quality) || jpeg.buffer == nullptr) {
        return std::nullopt;
    }
    return std::vector<std::uint8_t>(jpeg.buffer, jpeg.buffer + jpeg.size);
}

} // namespace quorvello::pdf
