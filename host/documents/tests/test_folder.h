#pragma once

#include "platform/tests/temp_folder.h"

#include <filesystem>
#include <string>
#include <vector>

namespace quorvello::documents::testing {

using platform::testing::read_bytes;
using platform::testing::TempFolder;
using platform::testing::write_bytes;

/// Names of the entries of `folder` that start with ".tmp" (leftover temporary files).
std::vector<std::string> temporary_leftovers(const std::filesystem::path &folder);

/// A tmpfs of a few KiB mounted on a new folder, unmounted on destruction. Mounting needs
/// root with CAP_SYS_ADMIN: `error()` says why when it is not possible here.
class TinyFileSystem {
public:
    TinyFileSystem(const std::filesystem::path &mount_point, std::size_t bytes);
    ~TinyFileSystem();
    TinyFileSystem(const TinyFileSystem &) = delete;
    TinyFileSystem &operator=(const TinyFileSystem &) = delete;

    bool mounted() const { return m_mounted; }
    const std::string &error() const { return m_error; }

private:
    std::filesystem::path m_mount_point;
    bool m_mounted = false;
    std::string m_error;
};

/// Sets or clears the immutable attribute (chattr +i) of a file or folder on file systems
/// that have it; returns false with `error` filled in when it is not possible here.
bool set_immutable(const std::filesystem::path &path, bool immutable, std::string &error);

} // namespace quorvello::documents::testing
