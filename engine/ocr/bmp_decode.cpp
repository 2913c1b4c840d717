/*
 * Decodes an uncompressed or bit-field BMP into a top-down RGBA raster. read_layout parses the
 * file header and info header into a Layout: sizes, pixel and palette offsets, and channel masks.
 * It refuses unknown header sizes and compressions. decode_bmp then checks the bit depth, verifies
 * that the pixel array and palette fit inside the bytes, and walks every pixel. Palette depths
 * look up BGR entries, 24-bit reads BGR triples, and 16 and 32-bit pixels go through one Channel
 * per mask.
 */
#include "engine/ocr/image_decode.h"

#include <array>
#include <bit>
#include <cstddef>

namespace quorvello::ocr {
namespace {

using Bytes = std::span<const std::uint8_t>;

// Little-endian, as every BMP field is; the caller must ensure at + 1 is in range.
std::uint32_t le16(Bytes b, std::size_t at) {
    return b[at] | (std::uint32_t{b[at + 1]} << 8);
}

std::uint32_t le32(Bytes b, std::size_t at) {
    return le16(b, at) | (le16(b, at + 2) << 16);
}

constexpr std::uint32_t kRgb = 0;
constexpr std::uint32_t kBitFields = 3;
constexpr std::uint32_t kAlphaBitFields = 6;

/// One channel of a bit-field pixel, scaled to 8 bits; `mask` 0 gives `absent`.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t max = 0;

    // shift is the position of the lowest set bit and max is the mask shifted down; for 0x7C00
    // that gives shift 10 and max 31.
    explicit Channel(std::uint32_t bits) : mask(bits) {
        if (mask != 0) {
            shift = std::countr_zero(mask);
            max = mask >> shift;
        }
    }
    [[nodiscard]] std::uint8_t value(std::uint32_t pixel, std::uint8_t absent) const {
        if (max == 0) {
            return absent;
        }
        // Scales the field to 0..255: with max 31, a field of 16 gives 16 * 255 / 31 = 131, and 31
        // gives 255.
        return static_cast<std::uint8_t>(((pixel & mask) >> shift) * 255 / max);
    }
};

// Where and how a BMP stores its pixels, as read from its headers; masks hold red, green, blue and
// alpha in that order.
struct Layout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool top_down = false;
    std::uint32_t bits = 0;
    std::uint32_t compression = kRgb;
    std::size_t pixels_at = 0;
    std::size_t palette_at = 0;
    std::size_t palette_entry = 4;
    std::uint32_t palette_size = 0;
    std::array<std::uint32_t, 4> masks{};
};

// The 26-byte minimum covers the file header and the 12-byte core header, so offsets up to 25 can
// be read before the header size is known.
std::optional<Layout> read_layout(Bytes b) {
    if (b.size() < 26 || b[0] != 'B' || b[1] != 'M') {
        return std::nullopt;
    }
    Layout layout;
    layout.pixels_at = le32(b, 10);
    const std::uint32_t info_size = le32(b, 14);
    // The 12-byte core header holds 16-bit width and height and has no compression field; 3-byte
    // palette entries follow it directly.
    if (info_size == 12) {
        layout.width = le16(b, 18);
        layout.height = le16(b, 20);
        layout.bits = le16(b, 24);
        layout.palette_entry = 3;
        layout.palette_at = 14 + 12;
        layout.palette_size = layout.bits <= 8 ? (1u << layout.bits) : 0;
        return layout;
    }
    // Only header sizes from 40 to 124 bytes are read, and the whole header must lie inside the
    // bytes.
    if (info_size < 40 || info_size > 124 || b.size() < 14 + std::size_t{info_size}) {
        return std::nullopt;
    }
    const auto width = static_cast<std::int32_t>(le32(b, 18));
    const auto height = static_cast<std::int32_t>(le32(b, 22));
    // A negative height marks top-down rows; INT32_MIN is refused because negating it would
    // overflow.
    if (width <= 0 || height == 0 || height == INT32_MIN) {
        return std::nullopt;
    }
    layout.width = static_cast<std::uint32_t>(width);
    layout.top_down = height < 0;
    layout.height = static_cast<std::uint32_t>(height < 0 ? -height : height);
    layout.bits = le16(b, 28);
    layout.compression = le32(b, 30);
    // Number of palette colours used; 0 stands for the full 2^bits.
    const std::uint32_t used = le32(b, 46);
    layout.palette_at = 14 + std::size_t{info_size};
    if (layout.compression == kBitFields || layout.compression == kAlphaBitFields) {
        // The masks sit inside a V2+ header, or right after the 40-byte one.
        const std::size_t at = 14 + 40;
        // ALPHABITFIELDS carries a fourth (alpha) mask after the three colour masks.
        const std::size_t count = layout.compression == kAlphaBitFields ? 4 : 3;
        if (b.size() < at + count * 4) {
            return std::nullopt;
        }
        for (std::size_t i = 0; i < count; ++i) {
            layout.masks[i] = le32(b, at + i * 4);
        }
        // Headers of 56 bytes or more hold an alpha mask after the colour masks, even for plain
        // BITFIELDS.
        if (info_size >= 56) {
            layout.masks[3] = le32(b, at + 12);
        }
        // With the bare 40-byte header, the masks sit between the header and the palette, so the
        // palette starts after them.
        if (info_size == 40) {
            layout.palette_at += count * 4;
        }
    } else if (layout.compression != kRgb) {
        return std::nullopt; // run-length, embedded JPEG or PNG: not read here
    } else if (layout.bits == 16) {
        // Uncompressed 16-bit is 5-5-5 and 32-bit is X8R8G8B8; with no alpha mask, alpha comes out
        // as 255.
        layout.masks = {0x7C00, 0x03E0, 0x001F, 0};
    } else if (layout.bits == 32) {
        layout.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0};
    }
    if (layout.bits <= 8) {
        const std::uint32_t full = 1u << layout.bits;
        // Example: 8 bits with used 0 or above 256 gives 256 entries; used 16 gives 16.
        layout.palette_size = used == 0 || used > full ? full : used;
    }
    return layout;
}

} // namespace

std::optional<Raster> decode_bmp(Bytes b) {
    const auto layout = read_layout(b);
    if (!layout) {
        return std::nullopt;
    }
    const std::uint32_t bits = layout->bits;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        return std::nullopt;
    }
    if ((bits == 16 || bits == 24) && layout->compression == kAlphaBitFields) {
        return std::nullopt;
    }
    if (bits == 24 && layout->compression != kRgb) {
        return std::nullopt;
    }
    // Rows pad to 4 bytes: width 3 at 24 bits gives (72 + 31) / 32 * 4 = 12 bytes.
    const std::size_t stride = (std::size_t{layout->width} * bits + 31) / 32 * 4;
    const std::size_t pixel_bytes = stride * layout->height;
    // Written as a subtraction so that a large pixels_at cannot wrap the sum.
    if (layout->pixels_at > b.size() || b.size() - layout->pixels_at < pixel_bytes) {
        return std::nullopt;
    }
    const std::size_t palette_bytes = std::size_t{layout->palette_size} * layout->palette_entry;
    if (layout->palette_at > b.size() || b.size() - layout->palette_at < palette_bytes) {
        return std::nullopt;
    }
    // These channels are read only for 16 and 32-bit pixels.
    const Channel red(layout->masks[0]);
    const Channel green(layout->masks[1]);
    const Channel blue(layout->masks[2]);
    const Channel alpha(layout->masks[3]);
    Raster raster;
    raster.width = layout->width;
    raster.height = layout->height;
    raster.rgba.resize(std::size_t{raster.width} * raster.height * 4);
    for (std::uint32_t y = 0; y < layout->height; ++y) {
        // Bottom-up files store the last picture row first, so output row 0 comes from stored row
        // height - 1.
        const std::size_t stored_row = layout->top_down ? y : layout->height - 1 - y;
        const Bytes row = b.subspan(layout->pixels_at + stored_row * stride, stride);
        std::uint8_t *out = raster.rgba.data() + std::size_t{y} * raster.width * 4;
        for (std::uint32_t x = 0; x < layout->width; ++x, out += 4) {
            if (bits <= 8) {
                const std::size_t bit = std::size_t{x} * bits;
                // Pixels pack most significant bits first. At 4 bits, x = 2 is the high nibble of
                // byte 1 (shift 4) and x = 3 its low nibble (shift 0).
                const unsigned shift = 8 - bits - (bit % 8);
                const std::uint32_t index = (row[bit / 8] >> shift) & ((1u << bits) - 1);
                // Keeps the lookup inside the palette bytes checked above; an index past
                // palette_size fails the whole decode.
                if (index >= layout->palette_size) {
                    return std::nullopt;
                }
                const std::size_t entry = layout->palette_at + index * layout->palette_entry;
                // Palette entries store blue, green, red, then a spare byte when entries are 4
                // bytes.
                out[0] = b[entry + 2];
                out[1] = b[entry + 1];
                out[2] = b[entry];
                out[3] = 255;
            } else if (bits == 24) {
                out[0] = row[x * 3 + 2];
                out[1] = row[x * 3 + 1];
                out[2] = row[x * 3];
                out[3] = 255;
            } else {
                const std::uint32_t pixel = bits == 16 ? le16(row, x * 2) : le32(row, x * 4);
                out[0] = red.value(pixel, 0);
                out[1] = green.value(pixel, 0);
                out[2] = blue.value(pixel, 0);
                // Without an alpha mask alpha is 255; a missing colour mask reads as 0.
                out[3] = alpha.value(pixel, 255);
            }
        }
    }
    return raster;
}

} // namespace quorvello::ocr
