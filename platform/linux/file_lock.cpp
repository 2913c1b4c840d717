/*
 * Takes an exclusive flock on a lock file, creating it owner-only if absent; the lock lasts as
 * long as the descriptor that the returned FileLock owns.
 */
#include "platform/files/file_lock.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>

namespace quorvello::platform {

std::expected<FileLock, LockFailure> FileLock::acquire(const std::filesystem::path &path) {
    int opened = -1;
    do {
        opened = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    } while (opened < 0 && errno == EINTR);
    FileDescriptor fd(opened);
    if (!fd) {
        return std::unexpected(LockFailure::Unavailable);
    }
    int result = -1;
    do {
        // LOCK_NB makes a lock held elsewhere fail at once instead of waiting, and any failure
        // other than EINTR reports Busy.
        result = ::flock(fd.get(), LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        return std::unexpected(LockFailure::Busy);
    }
    return FileLock(std::move(fd));
}

} // namespace quorvello::platform
