/*
 * Decodes a JPEG with libjpeg into an RGBA raster, then turns it upright by its EXIF orientation.
 * Decompressor owns the libjpeg state and its longjmp-based error handler. read_pixels sets the
 * jump point, saves APP1 markers, reads the header and scanlines, and reports any failure as
 * false. decode_jpeg keeps the buffers outside that frame and applies the orientation afterwards.
 */
#include "engine/ocr/exif_orientation.h"
#include "engine/ocr/image_decode.h"

#include "engine/ocr/jpeg_errors.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace quorvello::ocr {
namespace {

/// Owns the decompressor for the whole decode, also when an error jumps out of libjpeg.
struct Decompressor {
    jpeg_decompress_struct info{};
    JpegErrors errors{};
    Decompressor() {
        // The error handler is attached before jpeg_create_decompress, so that errors during
        // creation also go through it.
        info.err = errors.install();
        jpeg_create_decompress(&info);
    }
    // Also runs after a longjmp, since the Decompressor lives in the caller's frame.
    ~Decompressor() { jpeg_destroy_decompress(&info); }
    // Copying would destroy the same libjpeg state twice.
    Decompressor(const Decompressor &) = delete;
    Decompressor &operator=(const Decompressor &) = delete;
};

int orientation_of(const jpeg_decompress_struct &info) {
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker != nullptr;
         marker = marker->next) {
        // APP1 also carries non-EXIF payloads, which answer 1 and are passed over; the first APP1
        // stating another orientation wins.
        if (marker->marker == JPEG_APP0 + 1) {
            const int orientation = exif_orientation({marker->data, marker->data_length});
            if (orientation != 1) {
                return orientation;
            }
        }
    }
    return 1;
}

/// Reads every scanline into `raster` (RGBA); false when libjpeg fails. Kept apart from the
/// caller so that no object with a destructor lives across the setjmp.
bool read_pixels(Decompressor &jpeg, std::span<const std::uint8_t> bytes, Raster &raster,
                 int &orientation, std::vector<std::uint8_t> &row) {
    jpeg_decompress_struct &info = jpeg.info;
    // Any libjpeg error longjmps back here with 1, which becomes false.
    if (setjmp(jpeg.errors.jump) != 0) {
        return false;
    }
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    // Must come before jpeg_read_header, which is when markers get saved; 0xFFFF keeps the whole
    // segment.
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        return false;
    }
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    // CMYK and YCCK are read out as CMYK and converted by hand below; every other colour space
    // comes out directly as RGBA.
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    orientation = orientation_of(info);
    raster.width = info.output_width;
    raster.height = info.output_height;
    raster.rgba.resize(std::size_t{raster.width} * raster.height * 4);
    row.resize(std::size_t{raster.width} * 4);
    while (info.output_scanline < info.output_height) {
        std::uint8_t *target = raster.rgba.data() + std::size_t{info.output_scanline} * row.size();
        // RGBA scanlines are written straight into the raster, while CMYK ones go through the
        // scratch row.
        JSAMPROW line = cmyk ? row.data() : target;
        if (jpeg_read_scanlines(&info, &line, 1) != 1) {
            return false;
        }
        if (cmyk) {
            // Adobe writes CMYK inverted: each stored value is already 255 - ink.
            for (std::size_t x = 0; x < raster.width; ++x) {
                const unsigned k = row[x * 4 + 3];
                for (std::size_t c = 0; c < 3; ++c) {
                    // Example: stored cyan 255 (no ink) with stored black 128 gives red 255 * 128
                    // / 255 = 128.
                    target[x * 4 + c] = static_cast<std::uint8_t>(row[x * 4 + c] * k / 255);
                }
                target[x * 4 + 3] = 255;
            }
        }
    }
    jpeg_finish_decompress(&info);
    return true;
}

} // namespace

std::optional<Raster> decode_jpeg(std::span<const std::uint8_t> bytes) {
    Decompressor jpeg;
    Raster raster;
    int orientation = 1;
    std::vector<std::uint8_t> row;
    // raster and row live in this frame, so they are destroyed normally even when libjpeg jumps
    // out of read_pixels.
    if (!read_pixels(jpeg, bytes, raster, orientation, row)) {
        return std::nullopt;
    }
    return apply_orientation(std::move(raster), orientation);
}

} // namespace quorvello::ocr
