#pragma once

#include <expected>
#include <functional>
#include <mutex>
#include <type_traits>

namespace quorvello::host {

/// Returned when an earlier holder failed inside the lock and left its value suspect.
struct PoisonedLock {};

/// A value behind its own mutex. A holder that leaves through an exception poisons it:
/// every later call answers PoisonedLock, so a half-finished change is never used again.
template <typename T> class Guarded {
public:
    /// Runs `action(value)` under the lock and returns what it returns.
    template <typename Action>
    auto with(Action &&action) -> std::expected<std::invoke_result_t<Action, T &>, PoisonedLock> {
        using Result = std::invoke_result_t<Action, T &>;
        std::lock_guard lock(m_mutex);
        if (m_poisoned) {
            return std::unexpected(PoisonedLock{});
        }
        try {
            if constexpr (std::is_void_v<Result>) {
                std::invoke(std::forward<Action>(action), m_value);
                return {};
            } else {
                return std::invoke(std::forward<Action>(action), m_value);
            }
        } catch (...) {
            m_poisoned = true;
            throw;
        }
    }

private:
    T m_value{};
    std::mutex m_mutex;
    bool m_poisoned = false;
};

} // namespace quorvello::host
