#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "publisher/error.h"
#include "publisher/network_config.h"

namespace quorvello::publisher {

/// Answers are read up to this many bytes; a longer body counts as no answer.
inline constexpr std::size_t kMaxAnswerBytes = 1024 * 1024;

/// One HTTP exchange as the engine asks for it. Only the listed headers are sent (plus what
/// HTTP itself needs: Host and Content-Length).
struct HttpRequest {
    enum class Method { Post, Head };
    Method method = Method::Post;
    std::string url;
    /// The routing key: the platform name whose route the exchange takes.
    std::string route_key;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    friend bool operator==(const HttpRequest &, const HttpRequest &) = default;
};

/// An answer that arrived in full (at most kMaxAnswerBytes of body).
struct HttpResponse {
    long status = 0;
    std::string body;
};

/// Why an exchange gave no answer.
struct TransportError {
    enum class Kind {
        /// The client could not be built for the route; nothing was sent. `error` holds the
        /// routing sentence ("Could not configure the custom proxy." and the like).
        Setup,
        /// Connection, TLS, time-out, an oversized body: the request may have been sent.
        Exchange,
    };
    Kind kind = Kind::Exchange;
    PublishError error;
};

/// The replaceable sending function every adapter receives.
using Transport = std::function<std::expected<HttpResponse, TransportError>(const NetworkConfig &,
                                                                            const HttpRequest &)>;

/// True when `value` holds a byte below 32 other than tab, or 127: such a value could split
/// or forge header lines, so it is never sent.
bool has_control_characters(std::string_view value);

} // namespace quorvello::publisher

namespace quorvello::publisher {

/// Whole seconds since 1970-01-01 UTC; negative when the clock is set before 1970.
using Clock = std::function<long long()>;

/// The system clock as a Clock.
long long system_clock_seconds();

/// What a remote exchange needs from the outside world, replaceable as a whole in tests.
struct ExchangeDeps {
    Transport transport;
    Clock clock = system_clock_seconds;
};

} // namespace quorvello::publisher
