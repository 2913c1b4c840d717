#pragma once

#include "host/channel/command.h"
#include "host/channel/job_threads.h"
#include "host/channel/worker_pool.h"
#include "host/jobs/job_registry.h"

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quorvello::host::channel {

/// Routes a call to the command of that exact name, checks its arguments, and answers:
/// direct commands on the calling thread, blocking ones from the worker pool, job commands
/// from a thread of their own.
class Dispatcher {
public:
    /// Receives the answer; must be safe to call from any thread.
    using Reply = std::function<void(CommandResult)>;

    /// The answer to a job call whose id names a job that is still running.
    static constexpr std::string_view kJobAlreadyRunning = "This conversion is already running.";

    /// Registers every command of `commands`; `jobs` (the app's one registry, which must outlive
    /// the dispatcher) is where job commands register their ids, and is needed only when the table
    /// has any. A fault of the table, not of a call, is answered with its sentence, and start-up
    /// must stop on it: two commands of one name ("Command NAME is registered twice."), a job
    /// command without a registry, without its work or without a string argument "job".
    [[nodiscard]] static std::expected<Dispatcher, std::string>
    create(std::vector<Command> commands, WorkerPool &pool, jobs::JobRegistry *jobs = nullptr);

    /// Answers one call through `reply`. A job command's id is registered before this returns,
    /// so a cancel that follows finds it; an id that is already running is refused with
    /// "This conversion is already running.". Destroying the dispatcher cancels the jobs still
    /// running and waits for their threads.
    void dispatch(std::string_view name, nlohmann::json arguments, Reply reply) const;

    /// Checks `arguments` against `command`'s declaration and moves the declared ones out of
    /// it (a large text is not copied); the channel's error sentence if they do not match.
    [[nodiscard]] std::expected<Arguments, std::string>
    check_arguments(const Command &command, nlohmann::json &arguments) const;

private:
    Dispatcher(WorkerPool &pool, jobs::JobRegistry *jobs)
        : m_pool(pool), m_jobs(jobs), m_job_threads(std::make_unique<JobThreads>()) {}

    /// Runs `work`, turning an exception into the command's failure message.
    template <typename Work> static CommandResult run_guarded(const Command &command, Work &&work);
    void start_job(const Command &command, Arguments arguments, Reply reply) const;

    std::map<std::string_view, Command, std::less<>> m_commands;
    WorkerPool &m_pool;
    jobs::JobRegistry *m_jobs;
    /// Declared last: its threads are cancelled and joined before the commands they run go.
    std::unique_ptr<JobThreads> m_job_threads;
};

} // namespace quorvello::host::channel
