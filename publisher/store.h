#pragma once

#include <expected>
#include <filesystem>

#include "platform/files/file_lock.h"
#include "platform/files/write_file.h"
#include "publisher/error.h"
#include "publisher/model.h"

namespace quorvello::publisher {

/// Largest `jobs.json` that is read (32 MiB).
inline constexpr std::size_t kMaxHistoryBytes = 33554432;

/// How much of each job a Store reads.
enum class HistoryRead {
    /// Everything: the only way to open a history that may be saved.
    Full,
    /// Every submission's Markdown reads as "": a full history's summary then never holds its
    /// 25 MiB of snapshots in memory. Such a store refuses to save.
    WithoutMarkdown,
};

/// The publishing history of one data directory, open for one request. Holding a Store holds
/// the history lock; destroying it releases the lock.
class Store {
public:
    /// Locks `publisher.lock`, reads and checks `jobs.json` and turns deliveries left in
    /// `sending` by a dead request into `unknown`, saving at once when it did so. A missing
    /// history is empty and nothing is written for it. Read WithoutMarkdown, a history that
    /// needs that repair is read in full for it and the Markdown left out afterwards.
    static std::expected<Store, PublishError>
    open(const std::filesystem::path &data_dir,
         const platform::FileSteps &steps = platform::system_file_steps(),
         HistoryRead read = HistoryRead::Full);

    Database &database() { return m_database; }
    const Database &database() const { return m_database; }

    /// Writes the whole history atomically (temporary file, flush, rename over `jobs.json`).
    /// Before the first rewrite of a version 1-3 file its old bytes are kept once in
    /// `jobs.v<N>.backup.json`. On failure the previous `jobs.json` is left complete. A history
    /// that would exceed the read limit is refused with the history-full sentence (limit). A
    /// store read WithoutMarkdown is refused with "Could not save publishing history.".
    std::expected<void, PublishError> save();

private:
    Store(platform::FileLock lock, std::filesystem::path data_dir, Database database,
          const platform::FileSteps &steps);
    std::expected<void, PublishError> back_up_old_version();
    bool repair_interrupted();
    void leave_out_markdown();

    platform::FileLock m_lock;
    std::filesystem::path m_data_dir;
    Database m_database;
    unsigned m_read_version;
    bool m_without_markdown = false;
    const platform::FileSteps *m_steps;
};

} // namespace quorvello::publisher
