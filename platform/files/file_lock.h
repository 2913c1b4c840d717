#pragma once

#include "platform/files/file_descriptor.h"

#include <expected>
#include <filesystem>
#include <utility>

namespace quorvello::platform {

/// Why a lock was not taken.
enum class LockFailure {
    Unavailable, ///< the lock file could not be opened or created
    Busy,        ///< another holder has the lock
};

/// An exclusive, non-waiting lock on a whole lock file. It is taken with `flock` on a file
/// description of its own, so it excludes other threads of this process as well as other
/// processes. Released when the object is destroyed (or when the process ends, however it
/// ends).
class FileLock {
public:
    /// Opens (creating with 0600, never truncating) `path` and locks it without waiting.
    [[nodiscard]] static std::expected<FileLock, LockFailure>
    acquire(const std::filesystem::path &path);

private:
    explicit FileLock(FileDescriptor fd) : m_fd(std::move(fd)) {}
    // Closing the only descriptor of the file description releases the lock.
    FileDescriptor m_fd;
};

} // namespace quorvello::platform
