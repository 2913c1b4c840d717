#pragma once

#include <string>
#include <vector>

#include "publisher/credentials.h"
#include "publisher/http_transport.h"
#include "publisher/model.h"
#include "publisher/network_config.h"
#include "publisher/remote.h"

namespace quorvello::publisher::testing {

/// Records every request and answers each with the same prepared result.
class RecordingTransport {
public:
    explicit RecordingTransport(std::expected<HttpResponse, TransportError> answer = no_answer())
        : m_answer(std::move(answer)) {}
    static std::expected<HttpResponse, TransportError> no_answer();
    static std::expected<HttpResponse, TransportError> answer(long status, std::string body);
    Transport transport();
    ExchangeDeps deps(long long now = 1'700'000'000);
    const std::vector<HttpRequest> &requests() const { return m_requests; }

private:
    std::expected<HttpResponse, TransportError> m_answer;
    std::vector<HttpRequest> m_requests;
};

/// A job "job-1" titled "Title" with Markdown "Body *text*." and the given targets.
Job job_with(std::vector<Target> targets);

/// Runs `deliver` with a context over `job.submission.targets[index]`.
template <typename Fn>
Delivery with_context(const Job &job, std::size_t index, const Credentials &credentials, Fn fn) {
    const NetworkConfig network;
    return fn(DeliveryContext{job, job.submission.targets[index], credentials, network});
}

} // namespace quorvello::publisher::testing
