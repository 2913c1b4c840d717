#include "host/channel/wire.h"

#include <openssl/evp.h>

namespace quorvello::host::channel {
namespace {

constexpr std::string_view kBytesKey = "$bytes";

bool is_compact_form(const nlohmann::json& value) {
    return value.is_object() && value.size() == 1 && value.contains(kBytesKey) &&
           value[kBytesKey].is_string();
}

bool is_byte(const nlohmann::json& element) {
    return element.is_number_integer() && element.get<std::int64_t>() >= 0 &&
           element.get<std::int64_t>() <= 255;
}

} // namespace

std::string base64_encode(std::string_view bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                        reinterpret_cast<const unsigned char*>(bytes.data()),
                                        static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(written));
    return out;
}

std::expected<std::string, std::string> base64_decode(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::unexpected("The byte array is not valid Base64.");
    }
    std::string out(3 * (text.size() / 4), '\0');
    const int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                        reinterpret_cast<const unsigned char*>(text.data()),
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

bool is_byte_array(const nlohmann::json& value) {
    if (is_compact_form(value)) {
        return true;
    }
    if (!value.is_array()) {
        return false;
    }
    for (const auto& element : value) {
        if (!is_byte(element)) {
            return false;
        }
    }
    return true;
}

std::expected<std::string, std::string> decode_byte_array(const nlohmann::json& value) {
    if (is_compact_form(value)) {
        return base64_decode(value[kBytesKey].get_ref<const std::string&>());
    }
    if (!value.is_array()) {
        return std::unexpected("Expected a byte array.");
    }
    std::string bytes;
    bytes.reserve(value.size());
    for (const auto& element : value) {
        if (!is_byte(element)) {
            return std::unexpected("Expected a byte array.");
        }
        bytes.push_back(static_cast<char>(element.get<std::int64_t>()));
    }
    return bytes;
}

nlohmann::json encode_byte_array(std::string_view bytes) {
    return nlohmann::json{{kBytesKey, base64_encode(bytes)}};
}

} // namespace quorvello::host::channel
