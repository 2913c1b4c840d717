#pragma once

#include "engine/jobs/error.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace quorvello::jobs {

/// A flag that the user (a Cancel button), a timer or a caller raises, and that engine code
/// checks at its step boundaries. Raising it from another thread is the normal case: every
/// member function is thread-safe.
class CancellationToken {
public:
    using Listener = std::function<void()>;
    using ListenerId = std::uint64_t;

    CancellationToken() = default;
    CancellationToken(const CancellationToken &) = delete;
    CancellationToken &operator=(const CancellationToken &) = delete;

    /// Raises the token. The first call tells every registered listener once, on the calling
    /// thread and outside any lock; later calls do nothing.
    void raise();

    /// True once raise() has been called.
    [[nodiscard]] bool is_raised() const { return m_raised.load(std::memory_order_acquire); }

    /// The step-boundary check: the cancellation error once raised, success before.
    [[nodiscard]] std::expected<void, Error> check() const;

    /// Registers a listener to be told once when the token is raised. A listener added after
    /// the token was raised is called at once, on the adding thread.
    ListenerId add_listener(Listener listener);

    /// Unregisters a listener. When this returns the listener is not running and will never
    /// run, unless it is called from inside that very listener.
    void remove_listener(ListenerId id);

private:
    std::atomic<bool> m_raised{false};
    mutable std::mutex m_mutex;
    std::condition_variable m_notified;
    std::map<ListenerId, Listener> m_listeners;
    ListenerId m_next_id = 1;
    bool m_notifying = false;
    std::thread::id m_notifying_thread;
};

} // namespace quorvello::jobs
