#pragma once

#include "engine/jobs/cancellation_token.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace quorvello::convert {

/// Raises a token once a time limit has passed, from its own timer thread, unless it is
/// destroyed first. Destruction stops the timer and waits for it.
class OutputDeadline {
public:
    OutputDeadline(jobs::CancellationToken &token, std::chrono::milliseconds limit);
    ~OutputDeadline();
    OutputDeadline(const OutputDeadline &) = delete;
    OutputDeadline &operator=(const OutputDeadline &) = delete;

    /// True once the limit has passed (and the token was raised for that reason).
    [[nodiscard]] bool expired() const;

private:
    void wait(jobs::CancellationToken &token, std::chrono::steady_clock::time_point end);

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stopped = false;
    bool m_expired = false;
    std::thread m_timer;
};

} // namespace quorvello::convert
