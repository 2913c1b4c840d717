#pragma once

#include "engine/jobs/cancellation_token.h"
#include "engine/jobs/error.h"
#include "engine/jobs/job_context.h"
#include "engine/jobs/progress.h"
#include "engine/jobs/time_limits.h"

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quorvello::jobs {

/// How to run one job.
struct JobOptions {
    /// The caller's cancellation token (a Cancel button); may be null.
    const CancellationToken *signal = nullptr;
    /// Receives progress sentences on the caller's thread; may be empty.
    ProgressCallback progress;
    std::chrono::milliseconds time_limit = kDefaultTimeLimit;
};

/// A conversion with no result value of its own; run_job wraps typed conversions into this.
using JobBody = std::function<std::expected<void, Error>(const JobContext &)>;

/// Runs `body` on a fresh worker thread and answers with its outcome: the one runner of a job,
/// which owns its thread and its time limit. When `signal` is
/// already raised, fails with the cancellation error without starting anything. Otherwise the
/// first of these counts: the body's own answer (its error passes on unchanged; an exception
/// gives "Conversion failed. Try another document."), the signal (the cancellation error), the
/// time limit ("Conversion timed out. Try a smaller document."). Progress sentences are passed
/// to `progress` on the calling thread until then. The job's token (the one `body` sees) is
/// raised at that moment, also when the time limit passes, and the worker is joined before
/// returning, so nothing the body refers to is used after the call; the body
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
