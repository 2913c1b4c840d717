/*
 * Writes a file's whole content so that the target name only ever shows the old bytes or the new
 * ones. The data goes into a hidden temporary file in the same folder, gets its permission bits,
 * and is written, synced and closed. It is then renamed onto the target, either refusing or
 * replacing an existing file, and the folder is synced so the new name survives a crash. Every
 * system step goes through FileSteps, which options.steps can swap out, and each failure comes
 * back as a WriteError naming the stage and errno.
 */
#include "platform/files/write_file.h"

#include "platform/files/file_descriptor.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace quorvello::platform {
namespace {

// The umask is read from /proc rather than with umask(), which would briefly change it for
// every thread of the process.
mode_t current_umask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            // strtoul skips the tab after the colon and reads the value as octal, so the line
            // Umask:\t0022 gives 022; if no such line is read, 022 is assumed.
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8) & 0777);
        }
    }
    return 022;
}

mode_t mode_for(const std::filesystem::path &target, const WriteOptions &options) {
    if (options.existing == ExistingPermissions::Keep) {
        struct stat info {};
        // lstat does not follow links, so a symbolic link or a missing or non-regular target falls
        // through to the requested permissions.
        if (::lstat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            // Only the rwx bits: a set-id bit must not survive onto a file written by someone
            // else.
            return info.st_mode & 0777;
        }
    }
    // The requested bits minus the umask, as open would apply them: 0666 with umask 022 gives
    // 0644.
    return static_cast<mode_t>(options.permissions) & 0777 & ~current_umask();
}

// A temporary file beside the target, removed on every way out unless a rename took it over.
class TemporaryFile {
public:
    static std::expected<TemporaryFile, WriteError> create(const std::filesystem::path &folder) {
        // The temporary sits in the target's folder so the final rename stays within one file
        // system; mkostemp rewrites the X's in name in place, so name then holds the real path.
        std::string name = (folder / ".tmpXXXXXX").string();
        FileDescriptor fd(::mkostemp(name.data(), O_CLOEXEC));
        if (!fd) {
            return std::unexpected(WriteError{WriteStage::Create, errno});
        }
        return TemporaryFile(std::move(name), std::move(fd));
    }

    // Clearing the moved-from flag keeps its destructor from unlinking the file that is now owned
    // here.
    TemporaryFile(TemporaryFile &&other) noexcept
        : m_path(std::move(other.m_path)), m_fd(std::move(other.m_fd)),
          m_owned(std::exchange(other.m_owned, false)) {}
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;
    TemporaryFile &operator=(TemporaryFile &&) = delete;
    ~TemporaryFile() {
        m_fd.close();
        if (m_owned) {
            ::unlink(m_path.c_str());
        }
    }

    [[nodiscard]] const std::string &path() const { return m_path; }

    // Sets the permission bits, writes every byte, flushes and closes.
    std::expected<void, WriteError> fill(std::string_view bytes, mode_t mode,
                                         const FileSteps &steps) {
        // Permissions are set through the descriptor before any byte is written, and every failure
        // here is reported as the Write stage.
        if (::fchmod(m_fd.get(), mode) != 0) {
            return std::unexpected(WriteError{WriteStage::Write, errno});
        }
        if (const int error = steps.write_all(m_fd.get(), bytes); error != 0) {
            return std::unexpected(WriteError{WriteStage::Write, error});
        }
        if (const int error = steps.sync(m_fd.get()); error != 0) {
            return std::unexpected(WriteError{WriteStage::Write, error});
        }
        // A delayed write error may only show up when the file is closed.
        if (const int error = m_fd.close(); error != 0) {
            return std::unexpected(WriteError{WriteStage::Write, error});
        }
        return {};
    }

    // The file now lives under the target's name.
    void disown() { m_owned = false; }

private:
    TemporaryFile(std::string path, FileDescriptor fd)
        : m_path(std::move(path)), m_fd(std::move(fd)) {}

    std::string m_path;
    FileDescriptor m_fd;
    bool m_owned = true;
};

int rename_replacing(const FileSteps &steps, const std::filesystem::path &from,
                     const std::filesystem::path &to, BusyTarget busy) {
    constexpr std::array<std::chrono::milliseconds, 3> kRetryDelays{std::chrono::milliseconds(25),
                                                                    std::chrono::milliseconds(50),
                                                                    std::chrono::milliseconds(75)};
    // Up to four tries: after failures on attempts 0, 1 and 2 it waits 25, 50 and then 75 ms, and
    // a fourth failure is returned. Only EACCES, EBUSY and ETXTBSY are retried, and none of them
    // is when busy is BusyTarget::Fail.
    for (std::size_t attempt = 0;; ++attempt) {
        const int error = steps.rename_replace(from, to);
        const bool transient = error == EACCES || error == EBUSY || error == ETXTBSY;
        if (error == 0 || !transient || busy == BusyTarget::Fail ||
            attempt >= kRetryDelays.size()) {
            return error;
        }
        std::this_thread::sleep_for(kRetryDelays[attempt]);
    }
}

enum class Existing { Refuse, Replace };

std::expected<void, WriteError> write_through_temporary(const std::filesystem::path &target,
                                                        std::string_view bytes,
                                                        const WriteOptions &options,
                                                        Existing existing) {
    const FileSteps &steps = options.steps != nullptr ? *options.steps : system_file_steps();
    const std::filesystem::path folder = folder_of(target);
    // The mode is taken before the temporary exists, from the target's current mode when the
    // options ask to keep it.
    const mode_t mode = mode_for(target, options);
    auto temporary = TemporaryFile::create(folder);
    if (!temporary) {
        return std::unexpected(temporary.error());
    }
    // Any early return leaves the temporary owned, so its destructor unlinks it.
    if (auto filled = temporary->fill(bytes, mode, steps); !filled) {
        return filled;
    }
    const int renamed = existing == Existing::Refuse
                            ? steps.rename_no_replace(temporary->path(), target)
                            : rename_replacing(steps, temporary->path(), target, options.busy);
    if (renamed != 0) {
        return std::unexpected(WriteError{WriteStage::Rename, renamed});
    }
    // Disowned before the folder sync: the rename has already put the file under the target's
    // name, so a SyncFolder error must not delete it.
    temporary->disown();
    if (const int error = sync_folder(folder); error != 0) {
        return std::unexpected(WriteError{WriteStage::SyncFolder, error});
    }
    return {};
}

} // namespace

int FileSteps::write_all(int fd, std::string_view bytes) const {
    while (!bytes.empty()) {
        // A short write only drops the bytes already written and loops; EINTR retries, and any
        // other error returns its errno.
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

int FileSteps::sync(int fd) const {
    return ::fsync(fd) == 0 ? 0 : errno;
}

int FileSteps::rename_replace(const std::filesystem::path &from,
                              const std::filesystem::path &to) const {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int FileSteps::rename_no_replace(const std::filesystem::path &from,
                                 const std::filesystem::path &to) const {
    // RENAME_NOREPLACE fails with EEXIST when the target exists; EINVAL means the file system does
    // not support the flag.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL) {
        return errno;
    }
    // Some file systems lack the no-replace rename; a hard link refuses existing names too.
    if (::link(from.c_str(), to.c_str()) != 0) {
        return errno;
    }
    ::unlink(from.c_str());
    return 0;
}

const FileSteps &system_file_steps() {
    // One shared default instance for every write whose options give no steps.
    static const FileSteps steps;
    return steps;
}

std::expected<void, WriteError> write_new_file(const std::filesystem::path &target,
                                               std::string_view bytes,
                                               const WriteOptions &options) {
    return write_through_temporary(target, bytes, options, Existing::Refuse);
}

std::expected<void, WriteError> replace_file(const std::filesystem::path &target,
                                             std::string_view bytes, const WriteOptions &options) {
    return write_through_temporary(target, bytes, options, Existing::Replace);
}

int sync_folder(const std::filesystem::path &folder) {
    // A folder must be opened to be synced; this sync makes the renamed entry durable.
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) {
        return errno;
    }
    // Some file systems cannot sync a folder at all; that is not a failure of the write.
    if (::fsync(fd.get()) != 0 && errno != EINVAL) {
        return errno;
    }
    return 0;
}

std::filesystem::path folder_of(const std::filesystem::path &path) {
    std::filesystem::path folder = path.parent_path();
    // A bare file name such as notes.md has an empty parent, so the current folder . is used.
    return folder.empty() ? std::filesystem::path(".") : folder;
}

} // namespace quorvello::platform
