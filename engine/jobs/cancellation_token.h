#pragma once

#include "engine/jobs/error.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

namespace quorvello::jobs {

/// A flag that the user (a Cancel button), a runner's time limit or a caller raises, and that
/// engine code checks at its step boundaries. Raising it from another thread is the normal
/// case: every member function is thread-safe. Listening does not change a token, so a const
/// token can be listened to.
class CancellationToken {
public:
    using Listener = std::function<void()>;
    using ListenerId = std::uint64_t;

    CancellationToken() = default;

    /// A token for one bounded step of a job: raised whenever `parent` is raised (`parent` may
    /// be null and must outlive this token), and timed out once `limit` has passed from now.
    /// The clock is read only by is_raised() and check(): nothing runs in the background, so a
    /// step is stopped at its next check, and a passed deadline tells no listener.
    CancellationToken(const CancellationToken *parent, std::chrono::milliseconds limit);

    ~CancellationToken();
    CancellationToken(const CancellationToken &) = delete;
    CancellationToken &operator=(const CancellationToken &) = delete;

    /// Raises the token. The first call tells every registered listener once, on the calling
    /// thread and outside any lock; later calls do nothing.
    void raise();

    /// True once raise() has been called, the parent was raised or the deadline has passed.
    [[nodiscard]] bool is_raised() const;

    /// The step-boundary check: the cancellation error once raised; the parent's own error;
    /// "Conversion timed out. Try a smaller document." once the deadline has passed; success
    /// before.
    [[nodiscard]] std::expected<void, Error> check() const;

    /// Registers a listener to be told once when the token is raised. A listener added after
    /// the token was raised is called at once, on the adding thread.
    ListenerId add_listener(Listener listener) const;

    /// Unregisters a listener. When this returns the listener is not running and will never
    /// run, unless it is called from inside that very listener.
    void remove_listener(ListenerId id) const;

private:
    [[nodiscard]] bool expired() const;

    std::atomic<bool> m_raised{false};
    const CancellationToken *m_parent = nullptr;
    ListenerId m_parent_listener = 0;
    std::optional<std::chrono::steady_clock::time_point> m_deadline;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_notified;
    mutable std::map<ListenerId, Listener> m_listeners;
    mutable ListenerId m_next_id = 1;
    mutable bool m_notifying = false;
};

} // namespace quorvello::jobs
