#pragma once
// Byte arrays and large values on the command channel. The host accepts byte arrays in the
// documented form, a JSON array of integers 0-255, and in the bridge's compact form
// {"$bytes": "<base64>"}. Values of 64 KiB or more travel beside the message's JSON text (see
// `unwire_call_values`). Commands return byte arrays as binary JSON values; before an answer
// leaves, small ones become {"$bytes": …} and large ones {"$buf": index}, in base64 beside the
// reply's JSON text. The bridge turns both back into Uint8Array. Large strings of an answer
// travel beside it too, as they are, named {"$str": index}.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quorvello::host::channel {

/// Values at least this large travel beside a message's JSON text.
inline constexpr std::size_t kLargeValueBytes = 64 * 1024;

/// True when `value` has one of the byte-array forms or is a binary value.
[[nodiscard]] bool is_byte_array(const nlohmann::json &value);

/// The bytes of any form; an error sentence when the value is none.
[[nodiscard]] std::expected<std::string, std::string>
decode_byte_array(const nlohmann::json &value);

/// Puts the large values of a call back in place. A call whose values reach 64 KiB comes as
/// an array: its JSON text, then one string per large value, named in the text as
/// {"$str": index} (a string, as it is) or {"$buf": index} (a byte array, in base64). Each is
/// moved out of `extras`; false when a form names no extra or its base64 is broken.
[[nodiscard]] bool unwire_call_values(nlohmann::json &arguments, std::vector<std::string> &extras);

/// A byte array as a command's result value.
[[nodiscard]] nlohmann::json byte_array_value(std::string_view bytes);

/// One large value of an answer: a byte array (sent in base64) or a UTF-8 string (sent as it is).
using AnswerExtra = std::variant<std::vector<std::uint8_t>, std::string>;
/// The large values of one answer, in the order their {"$buf": index} and {"$str": index}
/// forms name them.
using AnswerExtras = std::vector<AnswerExtra>;

/// Turns every binary value inside `answer` into its wire form: small ones inline, large ones
/// moved (not copied) into `extras`; large valid UTF-8 strings are moved there too. Strings
/// that are not valid UTF-8 stay in the text, where the encoder replaces their faults.
void wire_large_values(nlohmann::json &answer, AnswerExtras &extras);

} // namespace quorvello::host::channel
