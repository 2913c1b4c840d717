#include "engine/render/image_header.h"

#include <array>
#include <cstddef>

namespace quorvello::render {
namespace {

using Bytes = std::span<const std::uint8_t>;

std::uint32_t read_be16(Bytes b, std::size_t at) {
    return (std::uint32_t{b[at]} << 8) | b[at + 1];
}

std::uint32_t read_be32(Bytes b, std::size_t at) {
    return (read_be16(b, at) << 16) | read_be16(b, at + 2);
}

std::uint32_t read_le16(Bytes b, std::size_t at) {
    return std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8);
}

std::uint32_t read_le24(Bytes b, std::size_t at) {
    return read_le16(b, at) | (std::uint32_t{b[at + 2]} << 16);
}

std::uint32_t read_le32(Bytes b, std::size_t at) {
    return read_le16(b, at) | (read_le16(b, at + 2) << 16);
}

bool starts_with(Bytes b, std::size_t at, std::string_view text) {
    if (b.size() < at + text.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (b[at + i] != static_cast<std::uint8_t>(text[i])) {
            return false;
        }
    }
    return true;
}

constexpr std::string_view kPngSignature{"\x89PNG\r\n\x1a\n", 8};

std::optional<ImageHeader> read_png(Bytes b) {
    // The IHDR chunk must come first and hold exactly 13 bytes.
    if (b.size() < 24 || read_be32(b, 8) != 13 || !starts_with(b, 12, "IHDR")) {
        return std::nullopt;
    }
    return ImageHeader{ImageFormat::Png, read_be32(b, 16), read_be32(b, 20)};
}

bool is_jpeg_frame_marker(std::uint8_t marker) {
    // SOF0..SOF15 except DHT (C4), JPG (C8) and DAC (CC), which share the range.
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool is_standalone_jpeg_marker(std::uint8_t marker) {
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

std::optional<ImageHeader> read_jpeg(Bytes b) {
    std::size_t at = 2;
    while (at < b.size()) {
        if (b[at] != 0xFF) {
            return std::nullopt;
        }
        // Any number of 0xFF fill bytes may precede a marker.
        while (at < b.size() && b[at] == 0xFF) {
            ++at;
        }
        if (at >= b.size()) {
            return std::nullopt;
        }
        const std::uint8_t marker = b[at++];
        if (is_standalone_jpeg_marker(marker)) {
            continue;
        }
        // Scan data or the end of the image before any frame header: no size to read.
        if (marker == 0xD9 || marker == 0xDA || marker == 0xD8 || marker == 0x00) {
            return std::nullopt;
        }
        if (at + 2 > b.size()) {
            return std::nullopt;
        }
        const std::uint32_t length = read_be16(b, at);
        if (length < 2) {
            return std::nullopt;
        }
        if (is_jpeg_frame_marker(marker)) {
            if (length < 7 || at + 7 > b.size()) {
                return std::nullopt;
            }
            return ImageHeader{ImageFormat::Jpeg, read_be16(b, at + 5), read_be16(b, at + 3)};
        }
        at += length;
    }
    return std::nullopt;
}

std::optional<ImageHeader> read_webp(Bytes b) {
    if (starts_with(b, 12, "VP8 ")) {
        // Lossy: a 3-byte frame tag, the start code 9d 01 2a, then 14-bit sizes.
        if (b.size() < 30 || b[23] != 0x9D || b[24] != 0x01 || b[25] != 0x2A) {
            return std::nullopt;
        }
        return ImageHeader{ImageFormat::Webp, read_le16(b, 26) & 0x3FFF, read_le16(b, 28) & 0x3FFF};
    }
    if (starts_with(b, 12, "VP8L")) {
        // Lossless: the signature byte 0x2f, then width-1 and height-1 in 14 bits each.
        if (b.size() < 25 || b[20] != 0x2F) {
            return std::nullopt;
        }
        const std::uint32_t bits = read_le32(b, 21);
        return ImageHeader{ImageFormat::Webp, (bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1};
    }
    if (starts_with(b, 12, "VP8X")) {
        // Extended: the canvas size minus one in 24 bits each, after 4 bytes of flags.
        if (b.size() < 30) {
            return std::nullopt;
        }
        return ImageHeader{ImageFormat::Webp, read_le24(b, 24) + 1, read_le24(b, 27) + 1};
    }
    return std::nullopt;
}

std::optional<ImageHeader> read_bmp(Bytes b) {
    if (b.size() < 26) {
        return std::nullopt;
    }
    const std::uint32_t info_size = read_le32(b, 14);
    if (info_size == 12) {
        // The old OS/2 header stores unsigned 16-bit sizes.
        return ImageHeader{ImageFormat::Bmp, read_le16(b, 18), read_le16(b, 20)};
    }
    if (info_size < 16 || info_size > 124) {
        return std::nullopt;
    }
    const auto width = static_cast<std::int32_t>(read_le32(b, 18));
    const auto height = static_cast<std::int32_t>(read_le32(b, 22));
    // A negative height marks a top-down bitmap; a negative width is malformed.
    if (width < 0 || height == INT32_MIN) {
        return std::nullopt;
    }
    const std::uint32_t rows = static_cast<std::uint32_t>(height < 0 ? -height : height);
    return ImageHeader{ImageFormat::Bmp, static_cast<std::uint32_t>(width), rows};
}

} // namespace

std::string_view format_name(ImageFormat format) {
    switch (format) {
    case ImageFormat::Png:
        return "png";
    case ImageFormat::Jpeg:
        return "jpeg";
    case ImageFormat::Webp:
        return "webp";
    case ImageFormat::Bmp:
        return "bmp";
    }
    return "";
}

std::optional<ImageHeader> read_image_header(std::span<const std::uint8_t> bytes) {
    if (starts_with(bytes, 0, kPngSignature)) {
        return read_png(bytes);
    }
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
        return read_jpeg(bytes);
    }
    if (starts_with(bytes, 0, "RIFF") && starts_with(bytes, 8, "WEBP")) {
        return read_webp(bytes);
    }
    if (starts_with(bytes, 0, "BM")) {
        return read_bmp(bytes);
    }
    return std::nullopt;
}

} // namespace quorvello::render
