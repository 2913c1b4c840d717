#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace quorvello::host::channel {

/// Large byte arrays of a call cross the channel out of band: the page uploads them to the app
/// scheme and names them by token in the call. Each entry is taken once. Thread-safe.
class ByteStore {
public:
    /// Byte arrays at least this large travel out of band.
    static constexpr std::size_t kOutOfBandThreshold = 64 * 1024;
    /// What may wait at once; uploads beyond it are refused.
    static constexpr std::size_t kMaxHeldBytes = 256u << 20;

    /// Keeps `bytes` and returns the token that names them; nullopt when the store is full.
    [[nodiscard]] std::optional<std::string> put(std::string bytes);
    /// Removes and returns the bytes of `token`.
    [[nodiscard]] std::optional<std::string> take(std::string_view token);

private:
    std::mutex m_mutex;
    std::map<std::string, std::string, std::less<>> m_entries;
    std::size_t m_held = 0;
};

} // namespace quorvello::host::channel
