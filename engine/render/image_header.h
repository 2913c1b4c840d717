#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace quorvello::render {

/// The picture formats whose headers the engine can read.
enum class ImageFormat { Png, Jpeg, Webp, Bmp };

/// The lower-case name of a format ("png", "jpeg", "webp", "bmp").
std::string_view format_name(ImageFormat format);

/// Format and pixel size of a picture as stated by its header.
struct ImageHeader {
    ImageFormat format;
    std::uint32_t width;
    std::uint32_t height;

    bool operator==(const ImageHeader &) const = default;
};

/// Reads the format and pixel size from the leading bytes of a PNG, JPEG, WebP or BMP file.
/// Never decodes pixels and never reads past `bytes`. Answers nothing when the bytes are not
/// one of the four formats or the header is cut short or malformed. A size of 0 is reported
/// as stated (for example a JPEG whose height comes later in the stream); callers judge it.
std::optional<ImageHeader> read_image_header(std::span<const std::uint8_t> bytes);

} // namespace quorvello::render
