#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace quorvello::platform {

/// Bytes held in an anonymous memory-backed file (`memfd_create`), reachable by a path for
/// libraries that only open files by name (font loaders). Nothing touches the disk; the file
/// lives as long as the object. Movable, not copyable.
class MemoryFile {
public:
    /// A sealed memory file holding a copy of `bytes`; `name` only labels it for debugging.
    /// Fails with a one-line reason when the kernel refuses.
    [[nodiscard]] static std::expected<MemoryFile, std::string>
    create(const std::string &name, std::span<const std::uint8_t> bytes);

    MemoryFile(MemoryFile &&other) noexcept;
    MemoryFile &operator=(MemoryFile &&other) noexcept;
    MemoryFile(const MemoryFile &) = delete;
    MemoryFile &operator=(const MemoryFile &) = delete;
    ~MemoryFile();

    /// A path that opens this file ("/proc/self/fd/N") while the object lives.
    [[nodiscard]] std::string path() const;

private:
    explicit MemoryFile(int descriptor) : m_descriptor(descriptor) {}
    int m_descriptor = -1;
};

} // namespace quorvello::platform
