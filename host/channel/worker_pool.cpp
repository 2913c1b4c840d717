/*
 * Runs posted tasks on a fixed set of threads that share one queue under one mutex; each idle
 * thread waits on the condition variable and takes the oldest task.
 */
#include "host/channel/worker_pool.h"

namespace quorvello::host::channel {

WorkerPool::WorkerPool(unsigned thread_count) {
    for (unsigned i = 0; i < thread_count; ++i) {
        m_threads.emplace_back([this] { work(); });
    }
}

// Only raises the flag and wakes every thread; the jthreads are joined when m_threads, the last
// member, is destroyed, while the mutex and queue still exist.
WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_ready.notify_all();
}

void WorkerPool::post(std::function<void()> task) {
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_ready.notify_one();
}

void WorkerPool::work() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_mutex);
            m_ready.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
            // Stopping wins over queued work: tasks still queued are dropped, not run.
            if (m_stopping) {
                return;
            }
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
    }
}

} // namespace quorvello::host::channel
