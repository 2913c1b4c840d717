/*
 * Recognises GIF and TIFF files by signature and reads the picture size their headers state.
 * read_foreign_header matches the signature and passes the bytes on. read_gif takes the logical
 * screen size. read_tiff searches the first directory for the width and height tags, checking each
 * offset against the bytes.
 */
#include "engine/ocr/foreign_image.h"

#include <cstddef>
#include <initializer_list>

namespace quorvello::ocr {
namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::uint32_t kWidthTag = 256;
constexpr std::uint32_t kHeightTag = 257;
constexpr std::uint32_t kShortType = 3;
constexpr std::uint32_t kLongType = 4;

std::optional<ForeignHeader> read_gif(Bytes b) {
    if (b.size() < 10) {
        return std::nullopt;
    }
    // Logical screen width and height, little-endian at bytes 6 to 9; the six-byte signature
    // already matched.
    const std::uint32_t width = b[6] | (std::uint32_t{b[7]} << 8);
    const std::uint32_t height = b[8] | (std::uint32_t{b[9]} << 8);
    return ForeignHeader{ForeignFormat::Gif, width, height};
}

std::optional<ForeignHeader> read_tiff(Bytes b, bool little_endian) {
    const auto u16 = [&](std::size_t at) -> std::uint32_t {
        return little_endian ? b[at] | (std::uint32_t{b[at + 1]} << 8)
                             : (std::uint32_t{b[at]} << 8) | b[at + 1];
    };
    const auto u32 = [&](std::size_t at) -> std::uint32_t {
        return little_endian ? u16(at) | (u16(at + 2) << 16) : (u16(at) << 16) | u16(at + 2);
    };
    // The 8-byte header must be present before the directory offset at byte 4 is read.
    if (b.size() < 8) {
        return std::nullopt;
    }
    const std::size_t directory = u32(4);
    // The subtraction keeps a huge offset from wrapping.
    if (directory > b.size() || b.size() - directory < 2) {
        return std::nullopt;
    }
    std::optional<std::uint32_t> width;
    std::optional<std::uint32_t> height;
    const std::uint32_t count = u16(directory);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = directory + 2 + std::size_t{i} * 12;
        // An entry running past the bytes fails the whole read, even if width and height were
        // already found.
        if (entry > b.size() || b.size() - entry < 12) {
            return std::nullopt;
        }
        const std::uint32_t tag = u16(entry);
        const std::uint32_t type = u16(entry + 2);
        // Skips other tags, and width or height given in any type but SHORT or LONG.
        if ((tag != kWidthTag && tag != kHeightTag) || (type != kShortType && type != kLongType)) {
            continue;
        }
        // A SHORT lies in the first two bytes of the value field. A later entry for the same tag
        // overwrites an earlier one.
        const std::uint32_t value = type == kShortType ? u16(entry + 8) : u32(entry + 8);
        (tag == kWidthTag ? width : height) = value;
    }
    // Both tags must appear; a directory missing either yields nothing.
    if (!width || !height) {
        return std::nullopt;
    }
    return ForeignHeader{ForeignFormat::Tiff, *width, *height};
}

bool starts_with(Bytes b, std::initializer_list<std::uint8_t> prefix) {
    if (b.size() < prefix.size()) {
        return false;
    }
    std::size_t i = 0;
    for (const std::uint8_t byte : prefix) {
        if (b[i++] != byte) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<ForeignHeader> read_foreign_header(Bytes bytes) {
    if (starts_with(bytes, {'G', 'I', 'F', '8', '7', 'a'}) ||
        starts_with(bytes, {'G', 'I', 'F', '8', '9', 'a'})) {
        return read_gif(bytes);
    }
    if (starts_with(bytes, {'I', 'I', 42, 0})) {
        return read_tiff(bytes, true);
    }
    if (starts_with(bytes, {'M', 'M', 0, 42})) {
        return read_tiff(bytes, false);
    }
    return std::nullopt;
}

} // namespace quorvello::ocr
