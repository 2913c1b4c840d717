/*
 * Finds the EXIF orientation in a JPEG APP1 payload and turns a raster upright to match it.
 * exif_orientation checks the Exif mark and the TIFF header, then scans only the first image
 * directory for the orientation tag. Every offset is checked through TiffReader::has, and any
 * failure answers 1. apply_orientation copies each pixel to its mapped place in a new raster.
 */
#include "engine/ocr/exif_orientation.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>

namespace quorvello::ocr {
namespace {

using Bytes = std::span<const std::uint8_t>;

/// Reads 16- and 32-bit values in the byte order the TIFF header chose.
struct TiffReader {
    Bytes bytes;
    bool little_endian;

    // Phrased as a subtraction so that at + count cannot overflow.
    [[nodiscard]] bool has(std::size_t at, std::size_t count) const {
        return at <= bytes.size() && count <= bytes.size() - at;
    }
    [[nodiscard]] std::uint32_t u16(std::size_t at) const {
        return little_endian ? bytes[at] | (std::uint32_t{bytes[at + 1]} << 8)
                             : (std::uint32_t{bytes[at]} << 8) | bytes[at + 1];
    }
    [[nodiscard]] std::uint32_t u32(std::size_t at) const {
        return little_endian ? u16(at) | (u16(at + 2) << 16) : (u16(at) << 16) | u16(at + 2);
    }
};

constexpr std::uint32_t kOrientationTag = 0x0112;
constexpr std::uint32_t kShortType = 3;

} // namespace

int exif_orientation(Bytes payload) {
    constexpr std::uint8_t kExifMark[] = {'E', 'x', 'i', 'f', 0, 0};
    // Requires the six-byte mark plus the eight-byte TIFF header, so offsets 0 to 7 of tiff can be
    // read without further checks.
    if (payload.size() < sizeof kExifMark + 8 ||
        !std::equal(std::begin(kExifMark), std::end(kExifMark), payload.begin())) {
        return 1;
    }
    const Bytes tiff = payload.subspan(sizeof kExifMark);
    TiffReader reader{tiff, tiff[0] == 'I' && tiff[1] == 'I'};
    if (!reader.little_endian && !(tiff[0] == 'M' && tiff[1] == 'M')) {
        return 1;
    }
    if (reader.u16(2) != 42) {
        return 1;
    }
    // Offsets count from the start of the TIFF header, not from the payload.
    const std::size_t directory = reader.u32(4);
    if (!reader.has(directory, 2)) {
        return 1;
    }
    const std::uint32_t count = reader.u16(directory);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Each entry is 12 bytes, after a 2-byte count: tag, type, count, then a 4-byte value
        // field.
        const std::size_t entry = directory + 2 + std::size_t{i} * 12;
        if (!reader.has(entry, 12)) {
            return 1;
        }
        if (reader.u16(entry) == kOrientationTag && reader.u16(entry + 2) == kShortType) {
            // A SHORT value sits in the first two bytes of the value field, in the file's byte
            // order.
            const std::uint32_t value = reader.u16(entry + 8);
            // Values outside 1 to 8 count as 1, as stored.
            return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
        }
    }
    return 1;
}

Raster apply_orientation(Raster raster, int orientation) {
    if (orientation < 2 || orientation > 8) {
        return raster;
    }
    const std::uint32_t w = raster.width;
    const std::uint32_t h = raster.height;
    // Orientations 5 to 8 include a transpose, so the output width is the stored height.
    const bool swaps = orientation >= 5;
    Raster out;
    out.width = swaps ? h : w;
    out.height = swaps ? w : h;
    // The pixel count is the same either way, so the buffer size carries over.
    out.rgba.resize(raster.rgba.size());
    // For each stored pixel (x, y), where it lands in the upright picture.
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint32_t ox = x;
            std::uint32_t oy = y;
            switch (orientation) {
            case 2:
                ox = w - 1 - x;
                break;
            case 3:
                ox = w - 1 - x;
                oy = h - 1 - y;
                break;
            case 4:
                oy = h - 1 - y;
                break;
            case 5:
                ox = y;
                oy = x;
                break;
            // Example with w = 4, h = 2: stored (0, 0) lands at (1, 0), the top-right of the
            // 2-wide output, which is a quarter turn clockwise.
            case 6:
                ox = h - 1 - y;
                oy = x;
                break;
            case 7:
                ox = h - 1 - y;
                oy = w - 1 - x;
                break;
            case 8:
                ox = y;
                oy = w - 1 - x;
                break;
            default:
                break;
            }
            const std::size_t from = (std::size_t{y} * w + x) * 4;
            const std::size_t to = (std::size_t{oy} * out.width + ox) * 4;
            std::copy_n(raster.rgba.begin() + static_cast<std::ptrdiff_t>(from), 4,
                        out.rgba.begin() + static_cast<std::ptrdiff_t>(to));
        }
    }
    return out;
}

} // namespace quorvello::ocr
