#include "host/channel/byte_store.h"

#include <openssl/rand.h>

namespace quorvello::host::channel {
namespace {

std::string random_token() {
    unsigned char random[16];
    if (RAND_bytes(random, sizeof random) != 1) {
        throw std::runtime_error("No random bytes are available.");
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string token;
    for (const unsigned char byte : random) {
        token += kHex[byte >> 4];
        token += kHex[byte & 15];
    }
    return token;
}

} // namespace

std::optional<std::string> ByteStore::put(std::string bytes) {
    std::string token = random_token();
    std::lock_guard lock(m_mutex);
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
    m_held -= bytes.size();
    m_entries.erase(found);
    return bytes;
}

} // namespace quorvello::host::channel
