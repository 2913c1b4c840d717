#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace quorvello::ocr {

/// Picture formats recognised by signature only to be refused as the wrong type.
enum class ForeignFormat { Gif, Tiff };

/// What a GIF or TIFF header states.
struct ForeignHeader {
    ForeignFormat format;
    std::uint32_t width;
    std::uint32_t height;
};

/// The format and size of a GIF (logical screen) or TIFF (first directory) file, read from its
/// header; nothing when the bytes are neither or the header is cut short or malformed. Never
/// reads past `bytes`.
[[nodiscard]] std::optional<ForeignHeader> read_foreign_header(std::span<const std::uint8_t> bytes);

} // namespace quorvello::ocr
