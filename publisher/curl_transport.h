#pragma once

#include <chrono>
#include <expected>

#include "publisher/http_transport.h"

namespace quorvello::publisher {

/// Time limits of one exchange. The product uses the defaults; a shorter total lets a
/// test watch a time-out happen without waiting half a minute.
struct ClientLimits {
    std::chrono::milliseconds connect{10'000};
    std::chrono::milliseconds total{30'000};
};

/// Sends one request through a fresh blocking libcurl handle built for the request's route:
/// HTTPS only, redirects never followed, certificates always verified against the system
/// store (or SSL_CERT_FILE / SSL_CERT_DIR when set, as the curl tool reads them), the body
/// read up to kMaxAnswerBytes and no further.
/// Routes: system leaves libcurl's proxy discovery (the proxy environment variables) on;
/// direct switches every proxy off, the environment included; custom sends everything
/// through `network.proxy` with the separate user name and password.
/// Setup errors carry the routing sentences of the network configuration.
std::expected<HttpResponse, TransportError> send_with_curl(const NetworkConfig &network,
                                                           const HttpRequest &request,
                                                           const ClientLimits &limits = {});

/// `send_with_curl` with `limits` bound, as a Transport.
Transport curl_transport(ClientLimits limits = {});

} // namespace quorvello::publisher
