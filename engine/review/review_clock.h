#pragma once

#include <chrono>
#include <functional>

namespace quorvello::review {

/// The time source of the review's budgets. Tests give one that moves as they say, so a budget
/// never depends on how fast the machine is.
using ReviewClock = std::function<std::chrono::steady_clock::time_point()>;

/// The real clock.
[[nodiscard]] inline ReviewClock steady_review_clock() {
    return [] { return std::chrono::steady_clock::now(); };
}

/// A point in time after which a part of the review stops, read from a ReviewClock.
class Deadline {
public:
    Deadline(const ReviewClock &clock, std::chrono::steady_clock::duration budget)
        : m_clock(clock), m_at(clock() + budget) {}

    /// True once the budget is spent.
    [[nodiscard]] bool passed() const { return m_clock() >= m_at; }

private:
    const ReviewClock &m_clock;
    std::chrono::steady_clock::time_point m_at;
};

} // namespace quorvello::review
