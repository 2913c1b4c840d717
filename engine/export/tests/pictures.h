/*
 * Builds small, valid greyscale PNG files in memory with zlib and turns them into base64 data URLs
 * for tests that need well-formed embedded images. put32 writes big-endian words, and chunk uses
 * it to frame each PNG chunk that grey_png emits.
 */
#pragma once

// Real pictures made in memory, so the embedded image check sees well-formed files.

#include "engine/text/base64.h"

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quorvello::exports::pictures {

using Bytes = std::vector<std::uint8_t>;

inline void put32(Bytes &out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// The length field counts only the data, while the CRC covers the four type bytes plus the data,
// as PNG requires.
inline void chunk(Bytes &out, const char *type, const Bytes &data) {
    put32(out, static_cast<std::uint32_t>(data.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    put32(out, static_cast<std::uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

/// A real grey PNG of the given size.
inline Bytes grey_png(std::uint32_t width, std::uint32_t height) {
    Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    put32(header, width);
    put32(header, height);
    // Bit depth 8 and colour type 0 (greyscale), then default compression, filter and interlace.
    header.insert(header.end(), {8, 0, 0, 0, 0});
    chunk(png, "IHDR", header);
    Bytes raw;
    for (std::uint32_t y = 0; y < height; ++y) {
        // Each scanline starts with filter byte 0, so a 2×1 image packs 3 raw bytes: 0, 0x80,
        // 0x80.
        raw.push_back(0);
        raw.insert(raw.end(), width, 0x80);
    }
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes packed(size);
    compress(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
    packed.resize(size);
    chunk(png, "IDAT", packed);
    chunk(png, "IEND", {});
    return png;
}

inline std::string base64(const Bytes &bytes) {
    return text::encode_base64({reinterpret_cast<const char *>(bytes.data()), bytes.size()});
}

/// `bytes` as a PNG data URL.
inline std::string png_data_url(const Bytes &bytes) {
    return "data:image/png;base64," + base64(bytes);
}

} // namespace quorvello::exports::pictures
