#pragma once

#include <cstdint>
#include <vector>

namespace quorvello::ocr {

/// A decoded picture: 8-bit RGBA, not premultiplied, rows top to bottom without padding.
struct Raster {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    /// width × height × 4 bytes.
    std::vector<std::uint8_t> rgba;
};

} // namespace quorvello::ocr
