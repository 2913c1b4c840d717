#include "publisher/store.h"

#include "engine/jobs/result.h"
#include "platform/files/file_descriptor.h"

#include <array>
#include <cerrno>
#include <string>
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

int open_retrying(const char *path, int flags, mode_t mode = 0) {
    int fd = -1;
    do {
        fd = ::open(path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

struct ReadResult {
    bool exists = false;
    std::string bytes;
};

std::expected<ReadResult, PublishError> read_history_bytes(const std::filesystem::path &path) {
    // Non-blocking, so that a pipe put in the file's place cannot hang the request.
    platform::FileDescriptor fd(open_retrying(path.c_str(), O_RDONLY | O_NONBLOCK));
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

/// Builds the history's document from parse events, handing every submission's Markdown on
/// as "": the lexer's own buffer is never copied, so the snapshots never take memory.
class WithoutMarkdownReader {
public:
    explicit WithoutMarkdownReader(json &document) : m_dom(document, false) {}

    bool null() {
        m_markdown_next = false;
        return m_dom.null();
    }
    bool boolean(bool value) {
        m_markdown_next = false;
        return m_dom.boolean(value);
    }
    bool number_integer(json::number_integer_t value) {
        m_markdown_next = false;
        return m_dom.number_integer(value);
    }
    bool number_unsigned(json::number_unsigned_t value) {
        m_markdown_next = false;
        return m_dom.number_unsigned(value);
    }
    bool number_float(json::number_float_t value, const json::string_t &text) {
        m_markdown_next = false;
        return m_dom.number_float(value, text);
    }
    bool string(json::string_t &value) {
        if (std::exchange(m_markdown_next, false)) {
            json::string_t empty;
            return m_dom.string(empty);
        }
        return m_dom.string(value);
    }
    bool binary(json::binary_t &value) {
        m_markdown_next = false;
        return m_dom.binary(value);
    }
    bool start_object(std::size_t size) {
        m_markdown_next = false;
        ++m_depth;
        return m_dom.start_object(size);
    }
    bool key(json::string_t &name) {
        // Depths of {"jobs": [{"submission": {"markdown": …}}]}: the root's members are at 1.
        if (m_depth == kJobMember) {
            m_in_submission = name == "submission";
        }
        m_markdown_next = m_in_submission && m_depth == kSubmissionMember && name == "markdown";
        return m_dom.key(name);
    }
    bool end_object() {
        --m_depth;
        return m_dom.end_object();
    }
    bool start_array(std::size_t size) {
        m_markdown_next = false;
        ++m_depth;
        return m_dom.start_array(size);
    }
    bool end_array() {
        --m_depth;
        return m_dom.end_array();
    }
    bool parse_error(std::size_t position, const std::string &token,
                     const nlohmann::detail::exception &error) {
        m_failed = true;
        return m_dom.parse_error(position, token, error);
    }
    bool failed() const { return m_failed; }

private:
    static constexpr int kJobMember = 3;
    static constexpr int kSubmissionMember = 4;

    nlohmann::detail::json_sax_dom_parser<json> m_dom;
    int m_depth = 0;
    bool m_in_submission = false;
    /// Set by the key "markdown" of a submission; any value read next clears it (a value of
    /// another type is kept, and decoding reports it).
    bool m_markdown_next = false;
    bool m_failed = false;
};

/// Parses a history; WithoutMarkdown hands each submission's Markdown string on as "".
/// Discarded when not JSON.
json parse_history(const std::string &bytes, HistoryRead read) {
    if (read == HistoryRead::Full) {
        return json::parse(bytes, nullptr, false);
    }
    json document;
    WithoutMarkdownReader reader(document);
    if (!json::sax_parse(bytes, &reader, json::input_format_t::json, true) || reader.failed()) {
        return json(json::value_t::discarded);
    }
    return document;
}

std::expected<Database, PublishError> read_database(const std::filesystem::path &data_dir,
                                                    HistoryRead read_mode) {
    auto read = TRY(read_history_bytes(history_path(data_dir)));
    Database database;
    if (read.exists) {
        json document = parse_history(read.bytes, read_mode);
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
    return database;
}

bool has_interrupted(const Database &database) {
    for (const auto &job : database.jobs) {
        for (const auto &delivery : job.deliveries) {
            if (delivery.status == Status::Sending) {
                return true;
            }
        }
    }
    return false;
}

bool file_exists(const std::filesystem::path &path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// The history is only ever the program's own: new files are readable by their owner only.
platform::WriteOptions history_options(const platform::FileSteps &steps) {
    return platform::WriteOptions{.permissions = std::filesystem::perms::owner_read |
                                                 std::filesystem::perms::owner_write,
                                  .existing = platform::ExistingPermissions::Reset,
                                  .busy = platform::BusyTarget::Retry,
                                  .steps = &steps};
}

// A rename that is in place but whose folder could not be flushed cannot be undone, so it is
// not reported.
bool written(const std::expected<void, platform::WriteError> &result) {
    return result || result.error().file_in_place();
}

} // namespace

Store::Store(platform::FileLock lock, std::filesystem::path data_dir, Database database,
             const platform::FileSteps &steps)
    : m_lock(std::move(lock)), m_data_dir(std::move(data_dir)), m_database(std::move(database)),
      m_read_version(m_database.version), m_steps(&steps) {}

std::expected<Store, PublishError> Store::open(const std::filesystem::path &data_dir,
                                               const platform::FileSteps &steps, HistoryRead read) {
    auto lock = platform::FileLock::acquire(data_dir / "publisher.lock");
    if (!lock) {
        return std::unexpected(
            lock.error() == platform::LockFailure::Busy
                ? PublishError{ErrorCode::Busy, "Publisher is busy. Try again shortly."}
                : storage("Publisher storage is unavailable."));
    }
    auto database = TRY(read_database(data_dir, read));
    // The repair rewrites the history, which needs every snapshot.
    if (read == HistoryRead::WithoutMarkdown && has_interrupted(database)) {
        database = TRY(read_database(data_dir, HistoryRead::Full));
    }
    Store store(std::move(*lock), data_dir, std::move(database), steps);
    if (store.repair_interrupted()) {
        TRY(store.save());
    }
    if (read == HistoryRead::WithoutMarkdown) {
        store.leave_out_markdown();
    }
    return store;
}

void Store::leave_out_markdown() {
    m_without_markdown = true;
    for (auto &job : m_database.jobs) {
        job.submission.markdown = std::string();
    }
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
    // The history was read within the limit when the store opened; it is copied byte for byte.
    auto source = read_history_bytes(source_path);
    if (!source) {
        return std::unexpected(source.error());
    }
    const auto copied =
        platform::write_new_file(target_path, source->bytes, history_options(*m_steps));
    if (written(copied)) {
        return {};
    }
    if (copied.error().stage == platform::WriteStage::Rename) {
        return std::unexpected(storage("Could not preserve publishing history backup."));
    }
    return std::unexpected(storage(kCouldNotBackUp));
}

std::expected<void, PublishError> Store::save() {
    if (m_without_markdown) {
        return std::unexpected(storage(kCouldNotSave));
    }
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
    // Transient refusals of the rename (another program holding the file) are retried;
    // anything else, or a fourth refusal, ends the save with the old file intact.
    const auto replaced =
        platform::replace_file(history_path(m_data_dir), bytes, history_options(*m_steps));
    if (!written(replaced)) {
        return std::unexpected(storage(replaced.error().stage == platform::WriteStage::Rename
                                           ? "Could not commit publishing history."
                                           : kCouldNotSave));
    }
    m_read_version = kCurrentVersion;
    m_database.version = kCurrentVersion;
    return {};
}

} // namespace quorvello::publisher
