#pragma once

#include <expected>
#include <functional>

#include <nlohmann/json.hpp>

#include "publisher/credentials.h"
#include "publisher/error.h"
#include "publisher/http_transport.h"
#include "publisher/model.h"
#include "publisher/network_config.h"

namespace quorvello::publisher {

/// Everything one remote exchange may use. The references live for the exchange only.
struct DeliveryContext {
    const Job &job;
    const Target &target;
    const Credentials &credentials;
    const NetworkConfig &network;
};

/// The network-facing parts of the engine, plugged in by the modules that speak to platforms.
/// Every function runs on the request's thread with the history lock held and must turn every
/// problem into the returned delivery (never an exception or a request error).
struct RemoteServices {
    /// A `publish` or `draft` delivery through the platform's adapter.
    std::function<Delivery(const DeliveryContext &)> run_adapter;
    /// A `webhook` delivery: the signed publication request.
    std::function<Delivery(const DeliveryContext &)> deliver_webhook;
    /// The signed status request about `existing`; an `unknown` result means "not verified".
    std::function<Delivery(const DeliveryContext &, const Delivery &existing)> webhook_status;
    /// The `network_check` exchange for a validated configuration and a target.
    std::function<std::expected<nlohmann::json, PublishError>(const NetworkConfig &,
                                                              const Target &)>
        check_route;
};

/// Every slot filled by this build's modules (platform adapters, signed Webhooks, route
/// checks), all sending through `deps`. Callers that leave a slot empty get the engine's
/// fallbacks: such a delivery fails before anything is sent, a status check stays unverified
/// and a route check fails with "Could not initialize network routing.".
RemoteServices remote_services_with(ExchangeDeps deps);

/// The services of the product: the libcurl transport and the system clock.
const RemoteServices &default_remote_services();

} // namespace quorvello::publisher
