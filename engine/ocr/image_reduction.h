#pragma once

#include "engine/ocr/raster.h"

#include <cstdint>
#include <vector>

namespace quorvello::ocr {

/// The most pixels a picture keeps for recognition; larger ones are reduced to about this.
inline constexpr double kRecognitionPixels = 3'000'000.0;

/// A pixel size.
struct PixelSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    bool operator==(const PixelSize &) const = default;
};

/// A picture of 8-bit RGB pixels, rows top to bottom without padding.
struct RgbImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgb;
};

/// The size a picture is recognised at: factor = min(1, √(3,000,000 / (width × height))), each
/// side max(1, round(side × factor)). Never enlarges. Both sides must be above 0.
[[nodiscard]] PixelSize reduced_size(std::uint32_t width, std::uint32_t height);

/// The raster drawn onto white (transparent areas become white) at `size`, which must not be
/// larger than the raster on either side. Reducing uses an area filter: each target pixel is the
/// mean of the source area it covers, so thin strokes fade instead of vanishing.
[[nodiscard]] RgbImage flatten_on_white(const Raster &raster, PixelSize size);

} // namespace quorvello::ocr
