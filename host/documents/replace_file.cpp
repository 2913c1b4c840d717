#include "host/documents/replace_file.h"

#include "host/documents/file_descriptor.h"
#include "host/documents/system_error.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvello::documents {
namespace {

// The umask is read from /proc rather than with umask(), which would briefly change it for
// every thread of the process.
mode_t current_umask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8) & 0777);
        }
    }
    return 022;
}

mode_t mode_for(const std::filesystem::path &target) {
    struct stat info {};
    if (::lstat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        // Only the rwx bits: a set-id bit must not survive onto a file written by someone else.
        return info.st_mode & 0777;
    }
    return 0666 & ~current_umask();
}

// Removes the temporary file on every way out unless the rename has taken it over.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string path) : m_path(std::move(path)) {}
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;
    ~TemporaryFile() {
        if (!m_committed) {
            ::unlink(m_path.c_str());
        }
    }
    const std::string &path() const { return m_path; }
    void commit() { m_committed = true; }

private:
    std::string m_path;
    bool m_committed = false;
};

std::expected<void, std::string> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(system_sentence(errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

std::expected<void, std::string> fill(FileDescriptor &fd, std::string_view bytes, mode_t mode) {
    if (::fchmod(fd.get(), mode) != 0) {
        return std::unexpected(system_sentence(errno));
    }
    if (auto written = write_all(fd.get(), bytes); !written) {
        return written;
    }
    if (::fsync(fd.get()) != 0) {
        return std::unexpected(system_sentence(errno));
    }
    if (const int error = fd.close(); error != 0) {
        return std::unexpected(system_sentence(error));
    }
    return {};
}

} // namespace

std::filesystem::path folder_of(const std::filesystem::path &path) {
    std::filesystem::path folder = path.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

std::expected<void, std::string> replace_file(const std::filesystem::path &target,
                                              std::string_view bytes) {
    const mode_t mode = mode_for(target);
    std::string name = (folder_of(target) / ".tmpXXXXXX").string();
    FileDescriptor fd(::mkostemp(name.data(), O_CLOEXEC));
    if (!fd) {
        return std::unexpected(system_sentence(errno));
    }
    TemporaryFile temporary(std::move(name));
    if (auto filled = fill(fd, bytes, mode); !filled) {
        return filled;
    }
    if (::rename(temporary.path().c_str(), target.c_str()) != 0) {
        return std::unexpected(system_sentence(errno));
    }
    temporary.commit();
    return {};
}

std::expected<void, std::string> sync_folder(const std::filesystem::path &target) {
    FileDescriptor folder(::open(folder_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) {
        return std::unexpected(system_sentence(errno));
    }
    // Some file systems cannot sync a folder at all; that is not a failure of the save.
    if (::fsync(folder.get()) != 0 && errno != EINVAL) {
        return std::unexpected(system_sentence(errno));
    }
    return {};
}

} // namespace quorvello::documents
