#include "engine/jobs/cancellation_token.h"

#include "engine/jobs/time_limits.h"

#include <string>
#include <utility>

namespace quorvello::jobs {

namespace {

/// One token whose listeners the current thread is running; the frames of nested raises form
/// a chain, innermost first.
struct NotifyingFrame {
    const CancellationToken *token;
    const NotifyingFrame *outer;
};

thread_local const NotifyingFrame *t_notifying = nullptr;

/// True when the current thread is inside a listener of `token`.
bool notifying_here(const CancellationToken *token) {
    for (const NotifyingFrame *frame = t_notifying; frame != nullptr; frame = frame->outer) {
        if (frame->token == token) {
            return true;
        }
    }
    return false;
}

/// Marks the current thread as running `token`'s listeners for as long as it lives.
class NotifyingScope {
public:
    explicit NotifyingScope(const CancellationToken *token) : m_frame{token, t_notifying} {
        t_notifying = &m_frame;
    }
    ~NotifyingScope() { t_notifying = m_frame.outer; }
    NotifyingScope(const NotifyingScope &) = delete;
    NotifyingScope &operator=(const NotifyingScope &) = delete;

private:
    NotifyingFrame m_frame;
};

} // namespace

CancellationToken::CancellationToken(const CancellationToken *parent,
                                     std::chrono::milliseconds limit)
    : m_parent(parent), m_deadline(std::chrono::steady_clock::now() + limit) {
    if (m_parent != nullptr) {
        m_parent_listener = m_parent->add_listener([this] { raise(); });
    }
}

CancellationToken::~CancellationToken() {
    if (m_parent != nullptr) {
        m_parent->remove_listener(m_parent_listener);
    }
}

void CancellationToken::raise() {
    std::map<ListenerId, Listener> to_notify;
    {
        std::lock_guard lock(m_mutex);
        if (m_raised.load(std::memory_order_relaxed)) {
            return;
        }
        m_raised.store(true, std::memory_order_release);
        to_notify.swap(m_listeners);
        m_notifying = true;
    }
    {
        // Listeners run outside the lock so they may add or remove listeners themselves.
        const NotifyingScope scope(this);
        for (auto &[id, listener] : to_notify) {
            listener();
        }
    }
    {
        std::lock_guard lock(m_mutex);
        m_notifying = false;
    }
    m_notified.notify_all();
}

bool CancellationToken::expired() const {
    return m_deadline && std::chrono::steady_clock::now() >= *m_deadline;
}

bool CancellationToken::is_raised() const {
    return m_raised.load(std::memory_order_acquire) ||
           (m_parent != nullptr && m_parent->is_raised()) || expired();
}

std::expected<void, Error> CancellationToken::check() const {
    if (m_raised.load(std::memory_order_acquire)) {
        return std::unexpected(Error::cancelled());
    }
    if (m_parent != nullptr) {
        if (auto checked = m_parent->check(); !checked) {
            return checked;
        }
    }
    if (expired()) {
        return std::unexpected(Error::failure(std::string(kTimedOutMessage)));
    }
    return {};
}

CancellationToken::ListenerId CancellationToken::add_listener(Listener listener) const {
    ListenerId id = 0;
    {
        std::lock_guard lock(m_mutex);
        id = m_next_id++;
        if (!m_raised.load(std::memory_order_relaxed)) {
            m_listeners.emplace(id, std::move(listener));
            return id;
        }
    }
    listener();
    return id;
}

void CancellationToken::remove_listener(ListenerId id) const {
    std::unique_lock lock(m_mutex);
    if (m_listeners.erase(id) > 0) {
        return;
    }
    // The listener may be running in raise() on another thread right now: wait for it, so the
    // caller can safely destroy whatever the listener refers to.
    if (!notifying_here(this)) {
        m_notified.wait(lock, [this] { return !m_notifying; });
    }
}

} // namespace quorvello::jobs
