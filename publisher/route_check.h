#pragma once

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "publisher/error.h"
#include "publisher/http_transport.h"
#include "publisher/model.h"

namespace quorvello::publisher {

/// The address `network_check` probes for a target: the WordPress REST address or Ghost
/// admin posts address derived from the endpoint, the DEV articles API, the Hashnode GraphQL
/// address, else the root of the platform's web host. Webhooks are never probed.
std::expected<std::string, PublishError> route_check_address(const Target &target);

/// Sends one HEAD request without credentials over the target platform's route and reports
/// {authorization_checked, http_status, message, reachable}. Any HTTP answer, whatever its
/// status, is reachable; routing set-up failures are request errors.
std::expected<nlohmann::json, PublishError>
check_route(const NetworkConfig &network, const Target &target, const Transport &transport);

} // namespace quorvello::publisher
