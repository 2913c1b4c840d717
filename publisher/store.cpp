#include "publisher/store.h"

#include "engine/jobs/result.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvello::publisher {
namespace {

using nlohmann::json;

constexpr const char *kCouldNotRead = "Could not read publishing history.";
constexpr const char *kCouldNotSave = "Could not save publishing history.";
constexpr const char *kCouldNotBackUp = "Could not back up publishing history.";
constexpr const char *kInterrupted =
    "Interrupted delivery. Check the platform before creating another draft.";

PublishError storage(const char *message) {
    return PublishError{ErrorCode::Storage, message};
}

std::filesystem::path history_path(const std::filesystem::path &dir) {
    return dir / "jobs.json";
}

std::filesystem::path backup_path(const std::filesystem::path &dir, unsigned version) {
    return dir / ("jobs.v" + std::to_string(version) + ".backup.json");
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    ~FileDescriptor() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    int get() const { return m_fd; }
    int release_and_close() {
        const int result = ::close(std::exchange(m_fd, -1));
        return result == 0 ? 0 : errno;
    }

private:
    int m_fd;
};

int open_retrying(const char *path, int flags, mode_t mode = 0) {
    int fd = -1;
    do {
        fd = ::open(path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

/// A temporary file in the data directory, removed on destruction unless it was moved away.
class TempFile {
public:
    static std::expected<TempFile, int> create(const std::filesystem::path &dir) {
        constexpr std::string_view kAlphabet =
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        std::random_device entropy;
        std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
        int last_error = EEXIST;
        // Collisions are only possible with leftovers of a crash; a handful of fresh names is
        // plenty.
        for (int attempt = 0; attempt < 16 && last_error == EEXIST; ++attempt) {
            std::string name = ".tmp";
            for (int i = 0; i < 6; ++i) {
                name.push_back(kAlphabet[pick(entropy)]);
            }
            auto path = dir / name;
            const int fd = open_retrying(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            if (fd >= 0) {
                return TempFile(std::move(path), fd);
            }
            last_error = errno;
        }
        return std::unexpected(last_error);
    }

    TempFile(TempFile &&other) noexcept
        : m_path(std::move(other.m_path)), m_fd(std::exchange(other.m_fd, -1)),
          m_owned(std::exchange(other.m_owned, false)) {}
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;
    TempFile &operator=(TempFile &&) = delete;
    ~TempFile() {
        close_fd();
        if (m_owned) {
            ::unlink(m_path.c_str());
        }
    }

    int fd() const { return m_fd; }
    const std::filesystem::path &path() const { return m_path; }
    int close_fd() {
        if (m_fd < 0) {
            return 0;
        }
        return ::close(std::exchange(m_fd, -1)) == 0 ? 0 : errno;
    }
    /// The file now lives under another name; do not remove it.
    void disown() { m_owned = false; }

private:
    TempFile(std::filesystem::path path, int fd) : m_path(std::move(path)), m_fd(fd) {}
    std::filesystem::path m_path;
    int m_fd = -1;
    bool m_owned = true;
};

struct ReadResult {
    bool exists = false;
    std::string bytes;
};

std::expected<ReadResult, PublishError> read_history_bytes(const std::filesystem::path &path) {
    // Non-blocking, so that a pipe put in the file's place cannot hang the request.
    FileDescriptor fd(open_retrying(path.c_str(), O_RDONLY | O_NONBLOCK));
    if (fd.get() < 0) {
        // A missing file or a missing folder on the way means the history is still empty.
        if (errno == ENOENT || errno == ENOTDIR) {
            return ReadResult{};
        }
        return std::unexpected(storage(kCouldNotRead));
    }
    ReadResult result{true, {}};
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::unexpected(storage(kCouldNotRead));
    }
    if (info.st_size > 0) {
        result.bytes.reserve(
            std::min<std::size_t>(static_cast<std::size_t>(info.st_size), kMaxHistoryBytes + 1));
    }
    std::array<char, 65536> buffer{};
    // One byte past the limit is enough to know the file is too large.
    while (result.bytes.size() <= kMaxHistoryBytes) {
        const std::size_t wanted =
            std::min(buffer.size(), kMaxHistoryBytes + 1 - result.bytes.size());
        const ssize_t got = ::read(fd.get(), buffer.data(), wanted);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(storage(kCouldNotRead));
        }
        if (got == 0) {
            break;
        }
        result.bytes.append(buffer.data(), static_cast<std::size_t>(got));
    }
    if (result.bytes.size() > kMaxHistoryBytes) {
        return std::unexpected(storage("Publishing history is too large."));
    }
    return result;
}

bool file_exists(const std::filesystem::path &path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

/// Makes a rename or a new file durable by flushing the folder entry as well; a failure here
/// cannot undo the rename, so it is not reported.
void sync_directory(const std::filesystem::path &dir) {
    FileDescriptor fd(open_retrying(dir.c_str(), O_RDONLY | O_DIRECTORY));
    if (fd.get() >= 0) {
        ::fsync(fd.get());
    }
}

} // namespace

Store::Store(FileLock lock, std::filesystem::path data_dir, Database database, const FileOps &ops)
    : m_lock(std::move(lock)), m_data_dir(std::move(data_dir)), m_database(std::move(database)),
      m_read_version(m_database.version), m_ops(&ops) {}

std::expected<Store, PublishError> Store::open(const std::filesystem::path &data_dir,
                                               const FileOps &ops) {
    auto lock = TRY(FileLock::acquire(data_dir / "publisher.lock"));
    auto read = TRY(read_history_bytes(history_path(data_dir)));
    Database database;
    if (read.exists) {
        json document = json::parse(read.bytes, nullptr, false);
        read.bytes = std::string();
        auto decoded =
            document.is_discarded() ? std::nullopt : database_from_json(std::move(document));
        if (!decoded) {
            return std::unexpected(
                storage("Publishing history is damaged; preserve it before recovery."));
        }
        if (decoded->version < 1 || decoded->version > kCurrentVersion) {
            return std::unexpected(storage("This publishing history version is not supported."));
        }
        database = std::move(*decoded);
    }
    Store store(std::move(lock), data_dir, std::move(database), ops);
    if (store.repair_interrupted()) {
        TRY(store.save());
    }
    return store;
}

bool Store::repair_interrupted() {
    bool changed = false;
    for (auto &job : m_database.jobs) {
        for (auto &delivery : job.deliveries) {
            if (delivery.status == Status::Sending) {
                delivery.status = Status::Unknown;
                delivery.message = kInterrupted;
                changed = true;
            }
        }
    }
    return changed;
}

std::expected<void, PublishError> Store::back_up_old_version() {
    const auto source_path = history_path(m_data_dir);
    const auto target_path = backup_path(m_data_dir, m_read_version);
    if (file_exists(target_path) || !file_exists(source_path)) {
        return {};
    }
    FileDescriptor source(open_retrying(source_path.c_str(), O_RDONLY));
    if (source.get() < 0) {
        return std::unexpected(storage(kCouldNotRead));
    }
    auto temp = TempFile::create(m_data_dir);
    if (!temp) {
        return std::unexpected(storage(kCouldNotBackUp));
    }
    std::array<char, 65536> buffer{};
    for (;;) {
        const ssize_t got = ::read(source.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return std::unexpected(storage(kCouldNotBackUp));
        }
        if (got == 0) {
            break;
        }
        if (m_ops->write_all(temp->fd(),
                             std::string_view(buffer.data(), static_cast<std::size_t>(got))) != 0) {
            return std::unexpected(storage(kCouldNotBackUp));
        }
    }
    if (m_ops->sync(temp->fd()) != 0 || temp->close_fd() != 0) {
        return std::unexpected(storage(kCouldNotBackUp));
    }
    if (m_ops->rename_no_replace(temp->path(), target_path) != 0) {
        return std::unexpected(storage("Could not preserve publishing history backup."));
    }
    temp->disown();
    sync_directory(m_data_dir);
    return {};
}

std::expected<void, PublishError> Store::save() {
    if (m_read_version <= 3) {
        if (auto backed_up = back_up_old_version(); !backed_up) {
            return backed_up;
        }
    }
    std::string bytes;
    try {
        const json document{{"jobs", jobs_to_json(m_database.jobs)}, {"version", kCurrentVersion}};
        bytes = document.dump();
    } catch (const json::exception &) {
        return std::unexpected(storage(kCouldNotSave));
    }
    // A history larger than the read limit could never be opened again, so it is refused
    // here (escaped text can make the file far larger than the Markdown itself).
    if (bytes.size() > kMaxHistoryBytes) {
        return std::unexpected(PublishError{
            ErrorCode::Limit, "Publishing history is full. Archive finished jobs first."});
    }
    auto temp = TempFile::create(m_data_dir);
    if (!temp) {
        return std::unexpected(storage(kCouldNotSave));
    }
    if (m_ops->write_all(temp->fd(), bytes) != 0 || m_ops->sync(temp->fd()) != 0 ||
        temp->close_fd() != 0) {
        return std::unexpected(storage(kCouldNotSave));
    }
    constexpr std::array<int, 3> kRetryDelaysMs = {25, 50, 75};
    for (std::size_t attempt = 0;; ++attempt) {
        const int error = m_ops->rename_replace(temp->path(), history_path(m_data_dir));
        if (error == 0) {
            break;
        }
        // Transient refusals (another program holding the file) are retried; anything else, or
        // a fourth refusal, ends the save with the old file intact.
        const bool transient = error == EACCES || error == EBUSY || error == ETXTBSY;
        if (!transient || attempt >= kRetryDelaysMs.size()) {
            return std::unexpected(storage("Could not commit publishing history."));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kRetryDelaysMs[attempt]));
    }
    temp->disown();
    sync_directory(m_data_dir);
    m_read_version = kCurrentVersion;
    m_database.version = kCurrentVersion;
    return {};
}

} // namespace quorvello::publisher
