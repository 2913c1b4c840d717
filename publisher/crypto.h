#pragma once

#include <string>
#include <string_view>

namespace quorvello::publisher {

/// SHA-256 of `data` as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view data);

/// HMAC-SHA256 (RFC 2104) of `message` keyed with `key`: the 32 raw bytes.
std::string hmac_sha256(std::string_view key, std::string_view message);

} // namespace quorvello::publisher
