/*
 * Mounts a size-limited tmpfs on a folder and detaches it when the owning object dies. mount()
 * creates the folder, builds the size and mode options, adds read-only when asked, and answers
 * nullopt when the system call fails. A moved-from object holds an empty path, so only one owner
 * ever detaches.
 */
#include "platform/tests/small_mount.h"

#include <string>
#include <sys/mount.h>

namespace quorvello::platform::testing {

std::optional<SmallMount> SmallMount::mount(const std::filesystem::path &folder, std::size_t bytes,
                                            MountAccess access) {
    std::error_code error;
    // A failure to create the folder is ignored here because ::mount fails on a missing folder
    // anyway and the caller gets nullopt.
    std::filesystem::create_directories(folder, error);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    // No set-user-id programs or device files are honoured on the test mount.
    unsigned long flags = MS_NOSUID | MS_NODEV;
    if (access == MountAccess::ReadOnly) {
        flags |= MS_RDONLY;
    }
    if (::mount("tmpfs", folder.c_str(), "tmpfs", flags, options.c_str()) != 0) {
        return std::nullopt;
    }
    return SmallMount(folder);
}

// Clearing the source's path keeps its destructor from detaching the mount that this object now
// owns.
SmallMount::SmallMount(SmallMount &&other) noexcept : m_path(std::move(other.m_path)) {
    other.m_path.clear();
}

SmallMount::~SmallMount() {
    if (!m_path.empty()) {
        // Lazily, so a file a test still holds open cannot keep the mount in place.
        ::umount2(m_path.c_str(), MNT_DETACH);
    }
}

} // namespace quorvello::platform::testing
