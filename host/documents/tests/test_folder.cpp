/*
 * Provides test helpers: one lists a folder's leftover temporary files, one mounts a size-limited
 * tmpfs for the lifetime of a TinyFileSystem object, and one sets or clears a file's immutable
 * flag through ioctl. On failure, TinyFileSystem and set_immutable store the strerror text instead
 * of throwing, so callers can check and report it.
 */
#include "host/documents/tests/test_folder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <linux/fs.h>
#include <sched.h>
#include <sstream>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace quorvello::documents::testing {

std::vector<std::string> temporary_leftovers(const std::filesystem::path &folder) {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // rfind with start position 0 can only match at the front, so this is a prefix test:
        // ".tmp42" is listed but "a.tmp" is not.
        if (name.rfind(".tmp", 0) == 0) {
            names.push_back(name);
        }
    }
    return names;
}

TinyFileSystem::TinyFileSystem(const std::filesystem::path &mount_point, std::size_t bytes)
    : m_mount_point(mount_point) {
    std::filesystem::create_directories(mount_point);
    // In a private mount namespace the mount disappears with this process, even after a crash;
    // if that is not possible the mount is still removed by the destructor.
    if (::unshare(CLONE_NEWNS) == 0) {
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
    }
    // tmpfs takes its size limit in bytes, e.g. bytes 8192 gives "size=8192".
    const std::string options = "size=" + std::to_string(bytes);
    if (::mount("tmpfs", mount_point.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) !=
        0) {
        m_error = std::strerror(errno);
        // m_mounted stays false, so the destructor leaves the folder alone.
        return;
    }
    m_mounted = true;
}

TinyFileSystem::~TinyFileSystem() {
    if (m_mounted) {
        ::umount2(m_mount_point.c_str(), MNT_DETACH);
    }
}

bool set_immutable(const std::filesystem::path &path, bool immutable, std::string &error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    int flags = 0;
    // Read-modify-write changes only the immutable bit and keeps every other attribute flag as it
    // was.
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    if (!done) {
        // errno is read before close so that close cannot overwrite it.
        error = std::strerror(errno);
    }
    ::close(fd);
    return done;
}

} // namespace quorvello::documents::testing
