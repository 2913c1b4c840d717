/*
 * Holds uploaded byte arrays under random tokens until each one is taken once. put makes the token
 * before it locks the mutex; put and take then update the map and the running total m_held under
 * the lock.
 */
#include "host/channel/byte_store.h"

#include "engine/text/hex.h"

#include <openssl/rand.h>

namespace quorvello::host::channel {
namespace {

std::string random_token() {
    unsigned char random[16];
    // If no random bytes can be had, the call throws instead of returning a token; the 16 bytes
    // become a 32-character hex token.
    if (RAND_bytes(random, sizeof random) != 1) {
        throw std::runtime_error("No random bytes are available.");
    }
    return text::to_hex(std::string_view(reinterpret_cast<const char *>(random), sizeof random));
}

} // namespace

std::optional<std::string> ByteStore::put(std::string bytes) {
    std::string token = random_token();
    std::lock_guard lock(m_mutex);
    // For example, with 200 MiB held, a 60 MiB upload makes 260 MiB and is refused. An upload that
    // reaches exactly 256 MiB is accepted.
    if (m_held + bytes.size() > kMaxHeldBytes) {
        return std::nullopt;
    }
    m_held += bytes.size();
    m_entries.emplace(token, std::move(bytes));
    return token;
}

std::optional<std::string> ByteStore::take(std::string_view token) {
    std::lock_guard lock(m_mutex);
    const auto found = m_entries.find(token);
    if (found == m_entries.end()) {
        return std::nullopt;
    }
    std::string bytes = std::move(found->second);
    // Subtracting the size taken out keeps m_held equal to the sum of the stored sizes.
    m_held -= bytes.size();
    m_entries.erase(found);
    return bytes;
}

} // namespace quorvello::host::channel
