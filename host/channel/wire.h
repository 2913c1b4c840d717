#pragma once
// Byte arrays on the command channel. The host accepts the documented form, a JSON array of
// integers 0-255, and the bridge's two compact forms: {"$bytes": "<base64>"} for small arrays
// and {"$blob": "<token>"} for large ones uploaded to the app scheme beforehand (ByteStore).
// Commands return byte arrays as binary JSON values; before an answer leaves, small ones become
// {"$bytes": …} and large ones {"$buf": index}, an ArrayBuffer that travels in the same reply
// beside the JSON text. The bridge turns both back into Uint8Array.

#include "host/channel/byte_store.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace quorvello::host::channel {

/// True when `value` has one of the byte-array forms (a $blob is checked when decoded).
[[nodiscard]] bool is_byte_array(const nlohmann::json &value);

/// The bytes of any form; an error sentence when the value is none or its blob is unknown.
[[nodiscard]] std::expected<std::string, std::string> decode_byte_array(const nlohmann::json &value,
                                                                        ByteStore &store);

/// Drops every uploaded array that `arguments` names and no command took, so a refused call
/// or an undeclared argument leaves nothing behind in the store.
void release_byte_arrays(const nlohmann::json &arguments, ByteStore &store);

/// A byte array as a command's result value.
[[nodiscard]] nlohmann::json byte_array_value(std::string_view bytes);

/// The large byte arrays of one answer, in the order their {"$buf": index} forms name them.
using AnswerBuffers = std::vector<std::vector<std::uint8_t>>;

/// Turns every binary value inside `answer` into its wire form: small ones inline, large ones
/// moved (not copied) into `buffers`.
void wire_byte_arrays(nlohmann::json &answer, AnswerBuffers &buffers);

} // namespace quorvello::host::channel
