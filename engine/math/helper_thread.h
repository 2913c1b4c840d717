#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace quorvello::math {

/// A second typesetting thread: it first runs its warm-up (loading its own typesetter) and
/// from then on takes one task at a time from its owner. Tasks are only handed over once the
/// warm-up has ended, so a caller never waits for a cold thread.
class HelperThread {
public:
    /// Starts the thread, which runs `warm_up` at once.
    explicit HelperThread(std::function<void()> warm_up);
    /// Waits for the running warm-up or task to end, then stops the thread.
    ~HelperThread();
    HelperThread(const HelperThread &) = delete;
    HelperThread &operator=(const HelperThread &) = delete;

    /// Hands `task` to the thread when its warm-up has ended and it is idle; false (and
    /// `task` never runs) otherwise. A task handed over must be waited for with `wait`.
    [[nodiscard]] bool offer(std::function<void()> task);

    /// Waits until the task handed over last has ended.
    void wait();

private:
    void run(const std::function<void()> &warm_up);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::function<void()> m_task;
    bool m_warm = false;
    bool m_busy = false;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace quorvello::math
