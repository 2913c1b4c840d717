/*
 * Locates the per-user data and cache folders by the XDG rules and creates private folders. Each
 * public lookup goes through base_folder(), which prefers an absolute XDG variable and otherwise
 * joins a fixed subpath to home(). home() in turn prefers an absolute HOME over the user database
 * entry. app_folder() then appends the bundle identifier and passes an empty result through
 * unchanged.
 */
#include "platform/files/data_folder.h"

#include "platform/identity.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvello::platform {
namespace {

bool is_absolute(const char *value) {
    return value != nullptr && value[0] == '/';
}

// The account's home from the user database, for a process started without HOME.
std::optional<std::filesystem::path> account_home() {
    // sysconf may answer -1 when no size is known, so 16384 bytes is tried. On ERANGE the buffer
    // doubles, 16384 → 32768 → … → 1048576, and the loop stops there.
    long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    struct passwd entry {};
    struct passwd *found = nullptr;
    while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (std::size_t{1} << 20)) {
        buffer.resize(buffer.size() * 2);
    }
    // found stays null when there is no entry or the lookup fails; a relative or missing pw_dir
    // counts as no home.
    if (found == nullptr || !is_absolute(found->pw_dir)) {
        return std::nullopt;
    }
    return std::filesystem::path(found->pw_dir);
}

std::optional<std::filesystem::path> home() {
    if (const char *value = std::getenv("HOME"); is_absolute(value)) {
        return std::filesystem::path(value);
    }
    return account_home();
}

std::optional<std::filesystem::path> base_folder(const char *variable,
                                                 const std::filesystem::path &in_home) {
    if (const char *value = std::getenv(variable); is_absolute(value)) {
        return std::filesystem::path(value);
    }
    auto found = home();
    if (!found) {
        return std::nullopt;
    }
    return *found / in_home;
}

std::optional<std::filesystem::path> app_folder(std::optional<std::filesystem::path> base) {
    if (!base) {
        return std::nullopt;
    }
    return *base / std::string(kBundleIdentifier);
}

} // namespace

std::optional<std::filesystem::path> user_data_home() {
    return base_folder("XDG_DATA_HOME", std::filesystem::path(".local") / "share");
}

std::optional<std::filesystem::path> user_cache_home() {
    return base_folder("XDG_CACHE_HOME", ".cache");
}

std::optional<std::filesystem::path> app_data_folder() {
    return app_folder(user_data_home());
}

std::optional<std::filesystem::path> app_cache_folder() {
    return app_folder(user_cache_home());
}

std::expected<void, int> create_private_folder(const std::filesystem::path &folder) {
    // Each missing folder from the top down; one made here is set to exactly 0700 after
    // mkdir, whose mode the umask may have narrowed.
    std::filesystem::path partial;
    // For an absolute path the first part is "/", whose mkdir fails with EEXIST and is passed
    // over. A file in the way also gives EEXIST, and the next mkdir beneath it or the final stat
    // then fails.
    for (const auto &part : folder) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) == 0) {
            if (::chmod(partial.c_str(), 0700) != 0) {
                return std::unexpected(errno);
            }
        } else if (errno != EEXIST) {
            return std::unexpected(errno);
        }
    }
    struct stat info {};
    // stat follows symbolic links, so a link to a folder is accepted.
    if (::stat(folder.c_str(), &info) != 0) {
        return std::unexpected(errno);
    }
    if (!S_ISDIR(info.st_mode)) {
        return std::unexpected(ENOTDIR);
    }
    return {};
}

} // namespace quorvello::platform
