#pragma once

#include "engine/ocr/raster.h"

#include <cstdint>
#include <span>

namespace quorvello::ocr {

/// The EXIF orientation (1 to 8) stated in the payload of a JPEG APP1 segment ("Exif\0\0"
/// followed by a TIFF structure); 1 (as stored) when the payload holds none or is malformed.
/// Never reads past `payload`.
[[nodiscard]] int exif_orientation(std::span<const std::uint8_t> payload);

/// The raster turned and mirrored so that it shows upright for an EXIF orientation; values
/// outside 2 to 8 leave it unchanged. Orientations 5 to 8 swap width and height.
[[nodiscard]] Raster apply_orientation(Raster raster, int orientation);

} // namespace quorvello::ocr
