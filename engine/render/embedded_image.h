#pragma once

#include "engine/render/error.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

namespace quorvello::render {

/// Limits of one embedded picture.
inline constexpr std::size_t kMaxImagePayloadChars = 1'048'576;
inline constexpr std::uint64_t kMaxImagePixels = 16'000'000;
inline constexpr std::uint32_t kMaxImageSide = 8'192;

/// Pixel size of a picture as read from its header.
struct ImageSize {
    std::uint32_t width;
    std::uint32_t height;

    bool operator==(const ImageSize &) const = default;
};

/// Checks one image source. Answers the picture's size when `source` is, as a whole, a PNG or
/// JPEG base64 data URL whose payload decodes to a picture of the declared type within the
/// single-picture limits; answers nothing (an empty optional) when the source is not such a
/// data URL at all; fails with the user-facing sentence otherwise. Pure: no files, no state.
std::expected<std::optional<ImageSize>, Error> check_embedded_image(std::string_view source);

} // namespace quorvello::render
