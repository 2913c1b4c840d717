/*
 * Implements the RecordingTransport helpers and job_with for remote delivery tests.
 * RecordingTransport hands out a Transport closure that records each request and returns one
 * prepared answer; the closure captures this, so the RecordingTransport must outlive every
 * Transport and ExchangeDeps made from it. job_with builds a job whose deliveries all start
 * queued.
 */
#include "publisher/tests/remote_support.h"

namespace quorvello::publisher::testing {

// The default answer: an Exchange failure carrying a Network error.
std::expected<HttpResponse, TransportError> RecordingTransport::no_answer() {
    return std::unexpected(TransportError{TransportError::Kind::Exchange,
                                          PublishError{ErrorCode::Network, "No answer."}});
}

std::expected<HttpResponse, TransportError> RecordingTransport::answer(long status,
                                                                       std::string body) {
    return HttpResponse{status, std::move(body)};
}

Transport RecordingTransport::transport() {
    // m_answer is returned as it stands on every call, so all recorded requests receive the same
    // result.
    return [this](const NetworkConfig &, const HttpRequest &request) {
        m_requests.push_back(request);
        return m_answer;
    };
}

ExchangeDeps RecordingTransport::deps(long long now) {
    // The clock always returns the given now, so time-dependent results repeat exactly.
    return ExchangeDeps{transport(), [now] { return now; }};
}

Job job_with(std::vector<Target> targets) {
    Job job;
    job.submission.id = "job-1";
    job.submission.title = "Title";
    job.submission.markdown = "Body *text*.";
    job.submission.targets = std::move(targets);
    // One queued delivery per target, in target order, with no remote id or link.
    for (const auto &target : job.submission.targets) {
        job.deliveries.push_back(
            Delivery{target, Status::Queued, "Ready for review.", std::nullopt, std::nullopt});
    }
    return job;
}

} // namespace quorvello::publisher::testing
