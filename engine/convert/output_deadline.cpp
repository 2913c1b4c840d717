/*
 * Runs a timer thread that raises a cancellation token once a time limit passes, unless the
 * OutputDeadline is destroyed first; expired reports whether the limit was reached.
 */
#include "engine/convert/output_deadline.h"

namespace quorvello::convert {

// The end time is fixed when the object is constructed.
OutputDeadline::OutputDeadline(jobs::CancellationToken &token, std::chrono::milliseconds limit)
    : m_timer(
          [this, &token, end = std::chrono::steady_clock::now() + limit] { wait(token, end); }) {}

// Setting m_stopped under the lock and notifying wakes the timer at once, and join waits for it,
// so a deadline destroyed in time never raises the token.
OutputDeadline::~OutputDeadline() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
    }
    m_changed.notify_all();
    m_timer.join();
}

bool OutputDeadline::expired() const {
    const std::lock_guard lock(m_mutex);
    return m_expired;
}

void OutputDeadline::wait(jobs::CancellationToken &token,
                          std::chrono::steady_clock::time_point end) {
    {
        std::unique_lock lock(m_mutex);
        if (m_changed.wait_until(lock, end, [this] { return m_stopped; })) {
            return;
        }
        m_expired = true;
    }
    // Raised outside the lock: the token's listeners may take a while.
    token.raise();
}

} // namespace quorvello::convert
