#include "engine/jobs/cancellation_token.h"

#include <utility>

namespace quorvello::jobs {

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
        m_notifying_thread = std::this_thread::get_id();
    }
    // Listeners run outside the lock so they may add or remove listeners themselves.
    for (auto &[id, listener] : to_notify) {
        listener();
    }
    {
        std::lock_guard lock(m_mutex);
        m_notifying = false;
    }
    m_notified.notify_all();
}

std::expected<void, Error> CancellationToken::check() const {
    if (is_raised()) {
        return std::unexpected(Error::cancelled());
    }
    return {};
}

CancellationToken::ListenerId CancellationToken::add_listener(Listener listener) {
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

void CancellationToken::remove_listener(ListenerId id) {
    std::unique_lock lock(m_mutex);
    if (m_listeners.erase(id) > 0) {
        return;
    }
    // The listener may be running in raise() on another thread right now: wait for it, so the
    // caller can safely destroy whatever the listener refers to.
    if (m_notifying_thread != std::this_thread::get_id()) {
        m_notified.wait(lock, [this] { return !m_notifying; });
    }
}

} // namespace quorvello::jobs
