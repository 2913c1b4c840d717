/*
 * Wraps a flock on a lock file in a move-only owner of its descriptor: acquire opens and locks the
 * file, moves transfer the descriptor, and closing it in the destructor or on move-assignment
 * releases the lock.
 */
#include "publisher/file_lock.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace quorvello::publisher {

std::expected<FileLock, PublishError> FileLock::acquire(const std::filesystem::path &path) {
    int fd = -1;
    do {
        // O_CLOEXEC keeps the descriptor, and so the lock, out of child processes; EINTR is
        // retried.
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return std::unexpected(
            PublishError{ErrorCode::Storage, "Publisher storage is unavailable."});
    }
    // The object owns the descriptor before locking, so its destructor closes it if flock fails.
    FileLock lock(fd);
    int result = -1;
    do {
        // LOCK_NB makes a held lock fail at once instead of waiting; every failure other than
        // EINTR is reported as busy.
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        return std::unexpected(
            PublishError{ErrorCode::Busy, "Publisher is busy. Try again shortly."});
    }
    return lock;
}

FileLock::FileLock(FileLock &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

FileLock &FileLock::operator=(FileLock &&other) noexcept {
    if (this != &other) {
        // Closing the current descriptor first releases any lock this object held.
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

FileLock::~FileLock() {
    // Closing the only descriptor of this file description releases the flock.
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

} // namespace quorvello::publisher
