#pragma once

#include "engine/jobs/cancellation_token.h"
#include "engine/jobs/error.h"

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quorvello::jobs {

/// The answer when a job passes its time limit.
inline constexpr std::string_view kTimedOutMessage =
    "Conversion timed out. Try a smaller document.";
/// The answer when a job throws instead of answering.
inline constexpr std::string_view kCrashedMessage = "Conversion failed. Try another document.";

/// Time limits of the conversion kinds.
inline constexpr std::chrono::milliseconds kDefaultTimeLimit{120'000};
inline constexpr std::chrono::milliseconds kPackageReadTimeLimit{15'000};
inline constexpr std::chrono::milliseconds kExportTimeLimit{60'000};
inline constexpr std::chrono::milliseconds kTextRecognitionTimeLimit{120'000};

/// Receives one progress sentence.
using ProgressCallback = std::function<void(const std::string &)>;

/// What a running conversion sees: its own cancellation token (raised by the caller's token,
/// by the time limit, or when the runner has already answered) and a way to report progress.
class JobContext {
public:
    using ProgressSink = std::function<void(std::string)>;

    JobContext(const CancellationToken &token, ProgressSink progress)
        : m_token(token), m_progress(std::move(progress)) {}

    [[nodiscard]] const CancellationToken &token() const { return m_token; }

    /// The step-boundary check: the cancellation error once the job must stop.
    [[nodiscard]] std::expected<void, Error> check() const { return m_token.check(); }

    /// Queues a progress sentence; it reaches the caller's callback, in order, on the caller's
    /// thread, unless the runner has already answered.
    void progress(std::string sentence) const;

private:
    const CancellationToken &m_token;
    ProgressSink m_progress;
};

/// How to run one job.
struct JobOptions {
    /// The caller's cancellation token (a Cancel button); may be null.
    CancellationToken *signal = nullptr;
    /// Receives progress sentences on the caller's thread; may be empty.
    ProgressCallback progress;
    std::chrono::milliseconds time_limit = kDefaultTimeLimit;
};

/// A conversion with no result value of its own; run_job wraps typed conversions into this.
using JobBody = std::function<std::expected<void, Error>(const JobContext &)>;

/// Runs `body` on a fresh worker thread and answers with its outcome. When `signal` is
/// already raised, fails with the cancellation error without starting anything. Otherwise the
/// first of these counts: the body's own answer (its error passes on unchanged; an exception
/// gives "Conversion failed. Try another document."), the signal (the cancellation error), the
/// time limit ("Conversion timed out. Try a smaller document."). Progress sentences are passed
/// to `progress` on the calling thread until then. Before returning, the job's token is raised
/// and the worker is joined, so nothing the body refers to is used after the call; the body
/// must therefore check its token at its step boundaries.
[[nodiscard]] std::expected<void, Error> run_job_body(const JobBody &body,
                                                      const JobOptions &options);

/// Typed form of run_job_body: `conversion` returns `std::expected<T, Error>`.
template <typename T, typename Conversion>
[[nodiscard]] std::expected<T, Error> run_job(Conversion &&conversion, const JobOptions &options) {
    std::optional<T> value;
    auto answer = run_job_body(
        [&](const JobContext &context) -> std::expected<void, Error> {
            std::expected<T, Error> result = conversion(context);
            if (!result) {
                return std::unexpected(std::move(result.error()));
            }
            value.emplace(std::move(*result));
            return {};
        },
        options);
    if (!answer) {
        return std::unexpected(std::move(answer.error()));
    }
    return std::move(*value);
}

} // namespace quorvello::jobs
