#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>

namespace quorvello::platform::testing {

/// Whether a small mount accepts writes.
enum class MountAccess { ReadWrite, ReadOnly };

/// A small tmpfs mounted on an empty folder for the life of the object, so tests can meet a
/// genuinely full disk or a read-only folder (one that refuses even the superuser). Mounting
/// needs the privilege to mount; where it is missing, mount() answers nothing and the caller
/// falls back or skips.
class SmallMount {
public:
    /// Mounts `bytes` of tmpfs on `folder` (created if missing). A read-only mount is empty.
    [[nodiscard]] static std::optional<SmallMount> mount(const std::filesystem::path &folder,
                                                         std::size_t bytes, MountAccess access);
    SmallMount(SmallMount &&other) noexcept;
    SmallMount(const SmallMount &) = delete;
    SmallMount &operator=(const SmallMount &) = delete;
    SmallMount &operator=(SmallMount &&) = delete;
    /// Detaches the mount; the folder is empty again afterwards.
    ~SmallMount();

    [[nodiscard]] const std::filesystem::path &path() const { return m_path; }

private:
    explicit SmallMount(std::filesystem::path path) : m_path(std::move(path)) {}
    std::filesystem::path m_path;
};

} // namespace quorvello::platform::testing
