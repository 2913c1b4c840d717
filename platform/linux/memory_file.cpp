/*
 * Puts a byte buffer into an anonymous memory-backed file, seals it against any later change, and
 * names it through a /proc path that other code in this process can open. MemoryFile alone owns
 * the descriptor: a move hands it over and leaves -1 behind, and destruction closes it.
 */
#include "platform/memory/memory_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

namespace quorvello::platform {

std::expected<MemoryFile, std::string> MemoryFile::create(const std::string &name,
                                                          std::span<const std::uint8_t> bytes) {
    const int descriptor = memfd_create(name.c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (descriptor < 0) {
        return std::unexpected(std::string("memfd_create: ") + std::strerror(errno));
    }
    // The file owns the descriptor before anything is written, so any early error return still
    // closes it.
    MemoryFile file(descriptor);
    std::size_t written = 0;
    // write may take fewer bytes than asked, so each pass resumes from the count written so far.
    while (written < bytes.size()) {
        const ssize_t step = ::write(descriptor, bytes.data() + written, bytes.size() - written);
        if (step < 0 && errno == EINTR) {
            continue;
        }
        if (step <= 0) {
            return std::unexpected(std::string("write: ") + std::strerror(errno));
        }
        written += static_cast<std::size_t>(step);
    }
    // Readers share the descriptor's content: sealing keeps it exactly these bytes.
    (void)fcntl(descriptor, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
    return file;
}

MemoryFile::MemoryFile(MemoryFile &&other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1)) {}

MemoryFile &MemoryFile::operator=(MemoryFile &&other) noexcept {
    if (this != &other) {
        if (m_descriptor >= 0) {
            ::close(m_descriptor);
        }
        m_descriptor = std::exchange(other.m_descriptor, -1);
    }
    return *this;
}

MemoryFile::~MemoryFile() {
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
    }
}

// Only meaningful while this object holds the descriptor; a moved-from file yields
// /proc/self/fd/-1.
std::string MemoryFile::path() const {
    return "/proc/self/fd/" + std::to_string(m_descriptor);
}

} // namespace quorvello::platform
