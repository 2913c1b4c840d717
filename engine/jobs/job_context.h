#pragma once

#include "engine/jobs/cancellation_token.h"
#include "engine/jobs/error.h"

#include <expected>
#include <functional>
#include <string>
#include <utility>

namespace quorvello::jobs {

/// What a running conversion sees: the token it checks at its step boundaries and a way to
/// report progress. It starts nothing and owns nothing; the token must outlive it.
class JobContext {
public:
    using ProgressSink = std::function<void(std::string)>;

    JobContext(const CancellationToken &token, ProgressSink progress)
        : m_token(token), m_progress(std::move(progress)) {}

    [[nodiscard]] const CancellationToken &token() const { return m_token; }

    /// The step-boundary check: the token's error once the job must stop.
    [[nodiscard]] std::expected<void, Error> check() const { return m_token.check(); }

    /// Hands a progress sentence to the sink given at construction, if any.
    void progress(std::string sentence) const {
        if (m_progress) {
            m_progress(std::move(sentence));
        }
    }

private:
    const CancellationToken &m_token;
    ProgressSink m_progress;
};

} // namespace quorvello::jobs
