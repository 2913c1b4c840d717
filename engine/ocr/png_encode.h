#pragma once

#include "engine/ocr/image_reduction.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace quorvello::ocr {

/// The picture as an 8-bit RGB PNG file (libpng); nothing when libpng fails.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> encode_png(const RgbImage &image);

} // namespace quorvello::ocr
