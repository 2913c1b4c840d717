#pragma once

#include "engine/ocr/raster.h"
#include "engine/render/image_header.h"

#include <cstdint>
#include <optional>
#include <span>

namespace quorvello::ocr {

/// Decodes a PNG, JPEG, WebP or BMP file of the given format into RGBA pixels. A JPEG's EXIF
/// orientation is applied, so the raster shows upright. Answers nothing when the pixels do not
/// decode (a truncated file, an unsupported BMP compression, an animated WebP) or when the
/// decoded size differs from `expected` (the size the header stated, before any turning).
/// Never aborts and never reads past `bytes`.
[[nodiscard]] std::optional<Raster> decode_image(std::span<const std::uint8_t> bytes,
                                                 const render::ImageHeader &expected);

/// The BMP decoder: uncompressed 1, 4, 8, 16, 24 and 32-bit pictures and bit-field masks
/// (16 and 32 bits), bottom-up or top-down. Run-length and embedded JPEG/PNG bitmaps answer
/// nothing.
[[nodiscard]] std::optional<Raster> decode_bmp(std::span<const std::uint8_t> bytes);

/// The JPEG decoder (libjpeg-turbo; grey, RGB, YCbCr, CMYK and YCCK), EXIF orientation
/// applied.
[[nodiscard]] std::optional<Raster> decode_jpeg(std::span<const std::uint8_t> bytes);

} // namespace quorvello::ocr
