/*
 * Moves values between the channel's JSON text and the extras that travel beside it. Calls come in
 * through unwire_call_values, which replaces {"$str": i} and {"$buf": i} forms with the extra they
 * index. Commands read byte arrays through is_byte_array and decode_byte_array in any of the three
 * forms. Answers go out through wire_large_values, which appends large binaries and strings to the
 * extras and leaves indexed forms in their place.
 */
#include "host/channel/wire.h"

#include "engine/text/base64.h"
#include "engine/text/utf8.h"

#include <cstdint>
#include <optional>

namespace quorvello::host::channel {
namespace {

constexpr std::string_view kBytesKey = "$bytes";
constexpr std::string_view kBufferKey = "$buf";
constexpr std::string_view kStringKey = "$str";

// A tag counts only as an object with exactly that one key and a string value, so {"$bytes": "..",
// "x": 1} is an ordinary object.
bool is_tagged(const nlohmann::json &value, std::string_view key) {
    return value.is_object() && value.size() == 1 && value.contains(key) && value[key].is_string();
}

/// The index of a {"$buf": i} or {"$str": i} form naming one of `count` extras.
std::optional<std::size_t> extra_index(const nlohmann::json &value, std::string_view key,
                                       std::size_t count) {
    // The index must be a non-negative integer below count: with two extras, 0 and 1 pass, while
    // 2, -1 and 1.0 give nothing.
    if (!value.is_object() || value.size() != 1 || !value.contains(key)) {
        return std::nullopt;
    }
    const nlohmann::json &index = value[key];
    if (!index.is_number_integer() || index.get<std::int64_t>() < 0 ||
        static_cast<std::uint64_t>(index.get<std::int64_t>()) >= count) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(index.get<std::int64_t>());
}

bool is_byte(const nlohmann::json &element) {
    return element.is_number_integer() && element.get<std::int64_t>() >= 0 &&
           element.get<std::int64_t>() <= 255;
}

} // namespace

bool is_byte_array(const nlohmann::json &value) {
    // Only the tag's shape is checked here; broken base64 is found only by decode_byte_array.
    if (value.is_binary() || is_tagged(value, kBytesKey)) {
        return true;
    }
    if (!value.is_array()) {
        return false;
    }
    // An empty array passes, so [] is an empty byte array.
    for (const auto &element : value) {
        if (!is_byte(element)) {
            return false;
        }
    }
    return true;
}

std::expected<std::string, std::string> decode_byte_array(const nlohmann::json &value) {
    if (value.is_binary()) {
        const auto &binary = value.get_binary();
        return std::string(binary.begin(), binary.end());
    }
    if (is_tagged(value, kBytesKey)) {
        auto bytes = text::decode_base64(value[kBytesKey].get_ref<const std::string &>(),
                                         text::Base64Ending::Padded);
        if (!bytes) {
            return std::unexpected("The byte array is not valid Base64.");
        }
        return std::move(*bytes);
    }
    if (!value.is_array()) {
        return std::unexpected("Expected a byte array.");
    }
    std::string bytes;
    bytes.reserve(value.size());
    for (const auto &element : value) {
        if (!is_byte(element)) {
            return std::unexpected("Expected a byte array.");
        }
        bytes.push_back(static_cast<char>(element.get<std::int64_t>()));
    }
    return bytes;
}

bool unwire_call_values(nlohmann::json &arguments, std::vector<std::string> &extras) {
    // A single-key $str or $buf object is always taken as a reference: a bad index or broken
    // base64 fails the whole call instead of leaving the object as it is.
    if (arguments.is_object() && arguments.size() == 1) {
        if (arguments.contains(kStringKey)) {
            const auto index = extra_index(arguments, kStringKey, extras.size());
            if (!index) {
                return false;
            }
            // The extra is moved out, not copied, so a large text is never duplicated.
            arguments = std::move(extras[*index]);
            return true;
        }
        if (arguments.contains(kBufferKey)) {
            const auto index = extra_index(arguments, kBufferKey, extras.size());
            auto bytes = index ? text::decode_base64(extras[*index], text::Base64Ending::Padded)
                               : std::nullopt;
            if (!bytes) {
                return false;
            }
            // Swapping with an empty string frees the base64 text's storage before
            // byte_array_value makes another copy of the decoded bytes.
            std::string().swap(extras[*index]);
            arguments = byte_array_value(*bytes);
            return true;
        }
    }
    // Replaced values are not searched again; everything else is walked element by element, and
    // the first failure stops the walk.
    if (arguments.is_structured()) {
        for (auto &element : arguments) {
            if (!unwire_call_values(element, extras)) {
                return false;
            }
        }
    }
    return true;
}

nlohmann::json byte_array_value(std::string_view bytes) {
    const auto *begin = reinterpret_cast<const std::uint8_t *>(bytes.data());
    return nlohmann::json::binary(std::vector<std::uint8_t>(begin, begin + bytes.size()));
}

void wire_large_values(nlohmann::json &answer, AnswerExtras &extras) {
    if (answer.is_binary()) {
        auto &binary = answer.get_binary();
        // The threshold is inclusive: 65536 bytes go beside the text, while 65535 stay inline as
        // base64.
        if (binary.size() >= kLargeValueBytes) {
            extras.emplace_back(std::move(static_cast<std::vector<std::uint8_t> &>(binary)));
            // The index is the position of the extra just appended, so extras stay in the order
            // their forms are met during the walk.
            answer = nlohmann::json{{kBufferKey, extras.size() - 1}};
            return;
        }
        std::string encoded = text::encode_base64(
            std::string_view(reinterpret_cast<const char *>(binary.data()), binary.size()));
        answer = nlohmann::json{{kBytesKey, std::move(encoded)}};
        return;
    }
    if (answer.is_string()) {
        auto &string = answer.get_ref<std::string &>();
        // A large string that is not valid UTF-8 stays in the JSON text.
        if (string.size() >= kLargeValueBytes && text::is_valid_utf8(string)) {
            extras.emplace_back(std::move(string));
            answer = nlohmann::json{{kStringKey, extras.size() - 1}};
        }
        return;
    }
    if (answer.is_structured()) {
        for (auto &element : answer) {
            wire_large_values(element, extras);
        }
    }
}

} // namespace quorvello::host::channel
