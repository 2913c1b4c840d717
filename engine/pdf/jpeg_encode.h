#pragma once

#include "engine/ocr/image_reduction.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace quorvello::pdf {

/// The picture as a baseline JPEG file at `quality` (1 to 100) through libjpeg; nothing when
/// the picture is empty or libjpeg fails (its errors never end the process).
[[nodiscard]] std::optional<std::vector<std::uint8_t>> encode_jpeg(const ocr::RgbImage &image,
                                                                   int quality);

} // namespace quorvello::pdf
