#pragma once

#include "engine/jobs/error.h"

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

namespace quorvello::ocr {

inline constexpr std::string_view kInvalidImageMessage =
    "Choose a valid PNG, JPEG, WebP or BMP image.";
inline constexpr std::string_view kImagePixelsMessage =
    "Use an image below 16 megapixels and 8,192 pixels per side.";
inline constexpr std::string_view kImageTypeMessage = "Choose a PNG, JPEG, WebP or BMP image.";
inline constexpr std::string_view kImageNotGeneratedMessage = "Image could not be generated.";

/// Largest picture side and pixel count accepted for recognition.
inline constexpr std::uint32_t kMaxImageSide = 8'192;
inline constexpr std::uint64_t kMaxImagePixels = 16'000'000;

/// Turns a picture file into the PNG that recognition reads, checking in this order: a header
/// that cannot be read (neither PNG, JPEG, WebP, BMP, GIF nor TIFF) fails with "Choose a valid
/// PNG, JPEG, WebP or BMP image."; a side of 0 or above 8,192 pixels, or above 16,000,000
/// pixels, fails with "Use an image below 16 megapixels and 8,192 pixels per side." (all before
/// any pixel is decoded); a GIF or TIFF fails with "Choose a PNG, JPEG, WebP or BMP image.";
/// pixels that do not decode fail with "Choose a valid PNG, JPEG, WebP or BMP image.". The
/// decoded picture (turned upright by its EXIF orientation) is drawn onto white, reduced to
/// about 3,000,000 pixels when larger, and encoded as an RGB PNG; an encoding failure gives
/// "Image could not be generated.". Only one decoded copy is alive at a time.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, jobs::Error>
prepare_image(std::span<const std::uint8_t> bytes);

} // namespace quorvello::ocr
