#pragma once

#include "engine/jobs/cancellation_token.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

namespace quorvello::host::updates {

/// An answer read whole.
struct HttpsAnswer {
    long status = 0;
    std::string body;
};

/// One step of a download, as the page's progress channel reports it.
struct DownloadEvent {
    enum class Kind { Started, Progress, Finished };
    Kind kind = Kind::Started;
    /// Started: the announced length, when the server gave one. Progress: the chunk's length.
    std::optional<std::uint64_t> length;
};

/// Every request here: HTTPS only, redirects refused (a 3xx answer is a failure), no cookies
/// or credentials, the system's trust store unless SSL_CERT_FILE / SSL_CERT_DIR name another,
/// and a time limit for the whole exchange. Failures are one sentence.

/// GETs `url` and reads at most `max_bytes` of its body (a longer body is a failure).
[[nodiscard]] std::expected<HttpsAnswer, std::string>
https_get(const std::string &url, std::chrono::milliseconds timeout, std::size_t max_bytes);

/// GETs `url` into the open file `fd`: a 200 answer only, at most `max_bytes` (announced or
/// received), reporting Started, Progress per chunk and Finished; stops when `token` is raised.
[[nodiscard]] std::expected<void, std::string>
https_download(const std::string &url, int fd, std::chrono::milliseconds timeout,
               std::uint64_t max_bytes, const std::function<void(const DownloadEvent &)> &events,
               const jobs::CancellationToken *token);

/// POSTs `json` with Content-Type application/json; the answer's status.
[[nodiscard]] std::expected<long, std::string>
https_post_json(const std::string &url, const std::string &json, std::chrono::milliseconds timeout);

} // namespace quorvello::host::updates
