#pragma once

#include <expected>
#include <filesystem>

#include "publisher/error.h"

namespace quorvello::publisher {

/// An exclusive, non-waiting lock on a whole lock file. It is taken with `flock` on a file
/// description of its own, so it excludes other threads of this process as well as other
/// processes. Released when the object is destroyed.
class FileLock {
public:
    /// Opens (creating, never truncating) `path` and locks it. Errors: "Publisher storage is
    /// unavailable." (storage) when the file cannot be opened, "Publisher is busy. Try again
    /// shortly." (busy) when another holder has it.
    static std::expected<FileLock, PublishError> acquire(const std::filesystem::path &path);

    FileLock(FileLock &&other) noexcept;
    FileLock &operator=(FileLock &&other) noexcept;
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;
    ~FileLock();

private:
    explicit FileLock(int fd) : m_fd(fd) {}
    int m_fd = -1;
};

} // namespace quorvello::publisher
