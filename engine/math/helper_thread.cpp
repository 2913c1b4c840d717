/*
 * Runs a background thread that first executes a warm-up, then loops taking one task at a time
 * under m_mutex. offer, wait and the destructor coordinate with run through m_changed and the
 * flags m_warm, m_busy and m_stopping.
 */
#include "engine/math/helper_thread.h"

namespace quorvello::math {

HelperThread::HelperThread(std::function<void()> warm_up)
    : m_thread([this, warm_up = std::move(warm_up)] { run(warm_up); }) {}

HelperThread::~HelperThread() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

bool HelperThread::offer(std::function<void()> task) {
    {
        const std::lock_guard lock(m_mutex);
        // Refused until the warm-up ends, while a task runs, or once stopping has begun.
        if (!m_warm || m_busy || m_stopping) {
            return false;
        }
        m_task = std::move(task);
        m_busy = true;
    }
    m_changed.notify_all();
    return true;
}

void HelperThread::wait() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_busy; });
}

void HelperThread::run(const std::function<void()> &warm_up) {
    warm_up();
    std::unique_lock lock(m_mutex);
    m_warm = true;
    while (true) {
        // A task handed over before stopping still runs, since a pending m_task takes precedence
        // below.
        m_changed.wait(lock, [this] { return m_stopping || m_task; });
        if (!m_task) {
            return;
        }
        const std::function<void()> task = std::move(m_task);
        m_task = nullptr;
        lock.unlock();
        try {
            task();
        } catch (...) {
            // The owner finishes whatever this task left undone; the thread stays usable.
        }
        lock.lock();
        // Cleared even when the task threw, so wait always returns.
        m_busy = false;
        m_changed.notify_all();
    }
}

} // namespace quorvello::math
