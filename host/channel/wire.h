#pragma once
// Byte arrays on the command channel. The host accepts the documented form, a JSON array of
// integers 0-255, and the bridge's compact form {"$bytes": "<base64>"}; it answers with the
// compact form, which the bridge turns back into a Uint8Array.

#include <nlohmann/json.hpp>

#include <expected>
#include <string>
#include <string_view>

namespace quorvello::host::channel {

/// True when `value` is one of the two byte-array forms.
[[nodiscard]] bool is_byte_array(const nlohmann::json& value);

/// The bytes of either form; an error sentence when the value is neither.
[[nodiscard]] std::expected<std::string, std::string> decode_byte_array(const nlohmann::json& value);

/// The compact wire form of `bytes`.
[[nodiscard]] nlohmann::json encode_byte_array(std::string_view bytes);

/// Standard Base64 (RFC 4648, with padding), through OpenSSL.
[[nodiscard]] std::string base64_encode(std::string_view bytes);
[[nodiscard]] std::expected<std::string, std::string> base64_decode(std::string_view text);

} // namespace quorvello::host::channel
