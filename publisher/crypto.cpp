/*
 * Thin OpenSSL wrappers that return a SHA-256 digest as hex text and an HMAC-SHA256 as raw bytes.
 */
#include "publisher/crypto.h"

#include "engine/text/hex.h"

#include <array>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

namespace quorvello::publisher {
namespace {

// OpenSSL takes unsigned byte pointers; this reinterprets the view's characters without copying
// them.
const unsigned char *bytes_of(std::string_view text) {
    return reinterpret_cast<const unsigned char *>(text.data());
}

} // namespace

std::string sha256_hex(std::string_view data) {
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    SHA256(bytes_of(data), data.size(), digest.data());
    return text::to_hex(
        std::string_view(reinterpret_cast<const char *>(digest.data()), digest.size()));
}

std::string hmac_sha256(std::string_view key, std::string_view message) {
    // The buffer is sized for the largest digest OpenSSL supports. Only the length HMAC reports,
    // 32 bytes for SHA-256, is returned.
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned length = 0;
    // The key length is narrowed to int, as HMAC's signature requires.
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), bytes_of(message), message.size(),
         digest.data(), &length);
    return std::string(reinterpret_cast<const char *>(digest.data()), length);
}

} // namespace quorvello::publisher
