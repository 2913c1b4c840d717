#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace quorvello::render {

/// Decodes standard Base64 (alphabet A-Z a-z 0-9 + /) the way browsers' forgiving decoder does:
/// padding is optional, but when present it may only be one or two '=' that complete the last
/// group of four; whitespace and any other character are refused. Answers nothing when the text
/// does not decode. The decoding itself is OpenSSL's.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text);

} // namespace quorvello::render
