/*
 * Runs one job body on its own thread while the calling thread waits for the first of three
 * outcomes: the body's answer, the caller's signal or the time limit. Worker and caller share a
 * JobState under one mutex and condition variable. The worker posts progress and its answer there,
 * and the signal listener sets signalled. await_outcome drains the progress and picks the outcome.
 * JobGuard, destroyed on every exit, detaches the listener, raises the job's token and joins the
 * worker.
 */
#include "host/jobs/job_runner.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace quorvello::jobs {

namespace {

using Answer = std::expected<void, Error>;

/// What the worker and the waiting caller share for one job.
struct JobState {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::string> progress;
    std::optional<Answer> answer;
    bool signalled = false;
    // Set by the caller once an outcome is chosen; progress posted after that is dropped.
    bool decided = false;
};

/// Ends a job however the runner leaves: stops listening to the caller's token, raises the
/// job's own token so the worker stops at its next step boundary, and joins the worker.
class JobGuard {
public:
    JobGuard(const CancellationToken *signal, CancellationToken &job_token)
        : m_signal(signal), m_job_token(job_token) {}
    JobGuard(const JobGuard &) = delete;
    JobGuard &operator=(const JobGuard &) = delete;
    ~JobGuard() {
        // The listener is removed first so the caller's signal can no longer reach state that is
        // about to be destroyed; the join is skipped when no thread was started.
        if (m_signal != nullptr && m_listener != 0) {
            m_signal->remove_listener(m_listener);
        }
        m_job_token.raise();
        if (m_worker.joinable()) {
            m_worker.join();
        }
    }

    void listen(CancellationToken::Listener listener) {
        if (m_signal != nullptr) {
            m_listener = m_signal->add_listener(std::move(listener));
        }
    }
    void start(std::thread worker) { m_worker = std::move(worker); }

private:
    const CancellationToken *m_signal;
    CancellationToken &m_job_token;
    // 0 is taken as no listener added.
    CancellationToken::ListenerId m_listener = 0;
    std::thread m_worker;
};

void run_worker(const JobBody &body, const JobContext &context, JobState &state) {
    Answer answer;
    try {
        answer = body(context);
    } catch (...) {
        // Any exception, of any type, becomes the crash message.
        answer = std::unexpected(Error::failure(std::string(kCrashedMessage)));
    }
    {
        std::lock_guard lock(state.mutex);
        state.answer = std::move(answer);
    }
    // Notifying after the lock is released lets the woken caller take it at once.
    state.changed.notify_all();
}

/// Waits for the first outcome, handing progress sentences to the caller's callback meanwhile.
Answer await_outcome(JobState &state, const JobOptions &options) {
    const auto deadline = std::chrono::steady_clock::now() + options.time_limit;
    std::unique_lock lock(state.mutex);
    while (true) {
        // With a zero time limit the deadline has already passed, so this returns at once and only
        // an answer already present beats the timeout.
        state.changed.wait_until(lock, deadline, [&] {
            return !state.progress.empty() || state.answer.has_value() || state.signalled;
        });
        // Progress is drained before the outcome checks, so sentences queued before the answer
        // still reach the callback; the lock is released around each call so the worker can keep
        // posting.
        while (!state.progress.empty()) {
            std::string sentence = std::move(state.progress.front());
            state.progress.pop_front();
            lock.unlock();
            if (options.progress) {
                options.progress(sentence);
            }
            lock.lock();
        }
        // When several outcomes are ready at one wake, the answer beats the signal and the signal
        // beats the deadline.
        if (state.answer) {
            state.decided = true;
            return std::move(*state.answer);
        }
        if (state.signalled) {
            state.decided = true;
            return std::unexpected(Error::cancelled());
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            state.decided = true;
            return std::unexpected(Error::failure(std::string(kTimedOutMessage)));
        }
    }
}

} // namespace

std::expected<void, Error> run_job_body(const JobBody &body, const JobOptions &options) {
    // An already raised signal answers at once, without making a thread or a listener.
    if (options.signal != nullptr && options.signal->is_raised()) {
        return std::unexpected(Error::cancelled());
    }
    JobState state;
    CancellationToken job_token;
    const JobContext context(job_token, [&state](std::string sentence) {
        {
            std::lock_guard lock(state.mutex);
            if (state.decided) {
                return;
            }
            state.progress.push_back(std::move(sentence));
        }
        state.changed.notify_all();
    });
    // Declared after everything the worker and the listener use, so it is destroyed first.
    JobGuard guard(options.signal, job_token);
    guard.listen([&] {
        job_token.raise();
        {
            std::lock_guard lock(state.mutex);
            state.signalled = true;
        }
        state.changed.notify_all();
    });
    try {
        guard.start(std::thread(run_worker, std::cref(body), std::cref(context), std::ref(state)));
    } catch (const std::system_error &) {
        return std::unexpected(Error::failure(std::string(kCrashedMessage)));
    }
    return await_outcome(state, options);
}

} // namespace quorvello::jobs
