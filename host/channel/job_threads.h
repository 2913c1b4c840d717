#pragma once

#include "engine/jobs/cancellation_token.h"
#include "host/channel/command.h"
#include "host/jobs/job_registry.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvello::host::channel {

/// The threads of the channel's conversion jobs, one per job, so that a long conversion never
/// holds a worker of the pool. Thread-safe. Destroying it raises the token of every job still
/// running and joins every thread, so nothing a job refers to is used after that.
class JobThreads {
public:
    /// The job's work under its token; its answer is handed to the reply.
    using Work = std::function<CommandResult(const jobs::CancellationToken &token)>;
    using Reply = std::function<void(CommandResult)>;

    JobThreads() = default;
    ~JobThreads();
    JobThreads(const JobThreads &) = delete;
    JobThreads &operator=(const JobThreads &) = delete;

    /// Runs `work` under the registration's token on a new thread. When the work ends, the
    /// registration is released first (the id is free again) and `reply` is then called on
    /// that thread. When no thread can be started, `reply` gets "Conversion failed. Try
    /// another document." on the calling thread.
    void start(jobs::JobRegistration registration, Work work, Reply reply);

private:
    struct Entry {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };

    /// Joins the threads whose work has ended; called with the lock held.
    void reap_finished();

    /// Raised once, on destruction: every running job's token follows it.
    jobs::CancellationToken m_stopping;
    std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

} // namespace quorvello::host::channel
