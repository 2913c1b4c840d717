#include "host/channel/wire.h"

#include <openssl/evp.h>

namespace quorvello::host::channel {
namespace {

constexpr std::string_view kBytesKey = "$bytes";
constexpr std::string_view kBlobKey = "$blob";

bool is_tagged(const nlohmann::json &value, std::string_view key) {
    return value.is_object() && value.size() == 1 && value.contains(key) && value[key].is_string();
}

bool is_byte(const nlohmann::json &element) {
    return element.is_number_integer() && element.get<std::int64_t>() >= 0 &&
           element.get<std::int64_t>() <= 255;
}

} // namespace

std::string base64_encode(std::string_view bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out.data()),
                                        reinterpret_cast<const unsigned char *>(bytes.data()),
                                        static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(written));
    return out;
}

std::expected<std::string, std::string> base64_decode(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::unexpected("The byte array is not valid Base64.");
    }
    std::string out(3 * (text.size() / 4), '\0');
    const int written = EVP_DecodeBlock(reinterpret_cast<unsigned char *>(out.data()),
                                        reinterpret_cast<const unsigned char *>(text.data()),
                                        static_cast<int>(text.size()));
    if (written < 0) {
        return std::unexpected("The byte array is not valid Base64.");
    }
    // EVP_DecodeBlock counts the padding as zero bytes.
    std::size_t size = static_cast<std::size_t>(written);
    for (std::size_t i = text.size(); i > 0 && text[i - 1] == '=' && size > 0; --i) {
        --size;
    }
    out.resize(size);
    return out;
}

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
        return base64_decode(value[kBytesKey].get_ref<const std::string &>());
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

void wire_byte_arrays(nlohmann::json &answer, ByteStore &store) {
    if (answer.is_binary()) {
        const auto &binary = answer.get_binary();
        if (binary.size() >= ByteStore::kOutOfBandThreshold) {
            if (auto token = store.put(std::string(binary.begin(), binary.end()))) {
                answer = nlohmann::json{{kBlobKey, std::move(*token)}};
                return;
            }
        }
        std::string text = base64_encode(
            std::string_view(reinterpret_cast<const char *>(binary.data()), binary.size()));
        answer = nlohmann::json{{kBytesKey, std::move(text)}};
        return;
    }
    if (answer.is_structured()) {
        for (auto &element : answer) {
            wire_byte_arrays(element, store);
        }
    }
}

} // namespace quorvello::host::channel
