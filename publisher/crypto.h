#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvello::publisher {

/// SHA-256 of `data` as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view data);

/// HMAC-SHA256 (RFC 2104) of `message` keyed with `key`: the 32 raw bytes.
std::string hmac_sha256(std::string_view key, std::string_view message);

/// Lower-case hexadecimal of raw bytes.
std::string to_hex(std::string_view bytes);

/// Raw bytes of an even-length hexadecimal text (either letter case); nullopt otherwise.
std::optional<std::string> from_hex(std::string_view hex);

/// Standard Base64 with padding (RFC 4648 section 4).
std::string base64(std::string_view bytes);

/// URL-safe Base64 without padding (RFC 4648 section 5).
std::string base64url(std::string_view bytes);

} // namespace quorvello::publisher
