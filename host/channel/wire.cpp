#include "host/channel/wire.h"

#include "engine/text/base64.h"

namespace quorvello::host::channel {
namespace {

constexpr std::string_view kBytesKey = "$bytes";
constexpr std::string_view kBlobKey = "$blob";
constexpr std::string_view kBufferKey = "$buf";

bool is_tagged(const nlohmann::json &value, std::string_view key) {
    return value.is_object() && value.size() == 1 && value.contains(key) && value[key].is_string();
}

bool is_byte(const nlohmann::json &element) {
    return element.is_number_integer() && element.get<std::int64_t>() >= 0 &&
           element.get<std::int64_t>() <= 255;
}

} // namespace

bool is_byte_array(const nlohmann::json &value) {
    if (is_tagged(value, kBytesKey) || is_tagged(value, kBlobKey)) {
        return true;
    }
    if (!value.is_array()) {
        return false;
    }
    for (const auto &element : value) {
        if (!is_byte(element)) {
            return false;
        }
    }
    return true;
}

std::expected<std::string, std::string> decode_byte_array(const nlohmann::json &value,
                                                          ByteStore &store) {
    if (is_tagged(value, kBytesKey)) {
        auto bytes = text::decode_base64(value[kBytesKey].get_ref<const std::string &>(),
                                         text::Base64Ending::Padded);
        if (!bytes) {
            return std::unexpected("The byte array is not valid Base64.");
        }
        return std::move(*bytes);
    }
    if (is_tagged(value, kBlobKey)) {
        auto bytes = store.take(value[kBlobKey].get_ref<const std::string &>());
        if (!bytes) {
            return std::unexpected("The byte array is no longer available.");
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

void release_byte_arrays(const nlohmann::json &arguments, ByteStore &store) {
    if (is_tagged(arguments, kBlobKey)) {
        (void)store.take(arguments[kBlobKey].get_ref<const std::string &>());
    } else if (arguments.is_structured()) {
        for (const auto &element : arguments) {
            release_byte_arrays(element, store);
        }
    }
}

nlohmann::json byte_array_value(std::string_view bytes) {
    const auto *begin = reinterpret_cast<const std::uint8_t *>(bytes.data());
    return nlohmann::json::binary(std::vector<std::uint8_t>(begin, begin + bytes.size()));
}

void wire_byte_arrays(nlohmann::json &answer, AnswerBuffers &buffers) {
    if (answer.is_binary()) {
        auto &binary = answer.get_binary();
        if (binary.size() >= ByteStore::kOutOfBandThreshold) {
            buffers.push_back(std::move(static_cast<std::vector<std::uint8_t> &>(binary)));
            answer = nlohmann::json{{kBufferKey, buffers.size() - 1}};
            return;
        }
        std::string encoded = text::encode_base64(
            std::string_view(reinterpret_cast<const char *>(binary.data()), binary.size()));
        answer = nlohmann::json{{kBytesKey, std::move(encoded)}};
        return;
    }
    if (answer.is_structured()) {
        for (auto &element : answer) {
            wire_byte_arrays(element, buffers);
        }
    }
}

} // namespace quorvello::host::channel
