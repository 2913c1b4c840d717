/*
 * System versions of the save protocol's file steps, each turning a failed call into its errno.
 */
#include "publisher/file_ops.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace quorvello::publisher {

int FileOps::write_all(int fd, std::string_view data) const {
    while (!data.empty()) {
        // write may store fewer bytes than asked; the loop moves past what was written and retries
        // after EINTR.
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

int FileOps::sync(int fd) const {
    return ::fsync(fd) == 0 ? 0 : errno;
}

int FileOps::rename_replace(const std::filesystem::path &from,
                            const std::filesystem::path &to) const {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int FileOps::rename_no_replace(const std::filesystem::path &from,
                               const std::filesystem::path &to) const {
    // RENAME_NOREPLACE makes the existence check and the rename one atomic step; AT_FDCWD resolves
    // relative paths against the working directory.
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0
                                                                                            : errno;
}

const FileOps &system_file_ops() {
    // One shared instance, created on first use.
    static const FileOps ops;
    return ops;
}

} // namespace quorvello::publisher
