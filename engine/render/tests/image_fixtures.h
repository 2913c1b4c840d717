#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvello::render::testing {

using Bytes = std::vector<std::uint8_t>;

/// Real pictures made by the real encoders (libpng, libjpeg-turbo, libwebp), grey pixels.
Bytes encode_png(std::uint32_t width, std::uint32_t height);
Bytes encode_jpeg(std::uint32_t width, std::uint32_t height);
Bytes encode_webp_lossy(std::uint32_t width, std::uint32_t height);
Bytes encode_webp_lossless(std::uint32_t width, std::uint32_t height);
/// Lossy with an alpha channel, which the encoder writes as an extended (VP8X) file.
Bytes encode_webp_extended(std::uint32_t width, std::uint32_t height);
/// An uncompressed 24-bit BMP; a negative height writes a top-down bitmap.
Bytes encode_bmp(std::int32_t width, std::int32_t height);

/// Standard padded Base64 of `bytes`.
std::string to_base64(const Bytes &bytes);
/// `data:image/<type>;base64,` + the Base64 of `bytes`.
std::string data_url(const std::string &type, const Bytes &bytes);

} // namespace quorvello::render::testing
