#pragma once

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "publisher/error.h"

namespace quorvello::publisher {

/// How traffic of one platform leaves the machine.
enum class Route { System, Direct, Custom };

/// The user's network configuration, sent with each request that may use the network. The
/// proxy password lives only for the request.
struct NetworkConfig {
    Route mode = Route::System;
    std::string proxy;
    std::string username;
    std::string password;
    /// Per-platform route, keyed by platform name (checked by validate_network).
    std::map<std::string, Route> overrides;
};

/// Decodes a present `network` value; nullopt when it is not an object of this shape.
std::optional<NetworkConfig> network_from_json(const nlohmann::json &value);

/// Checks overrides, lengths and, when custom routing is used anywhere, the proxy address.
/// Errors carry the code `network`.
std::expected<void, PublishError> validate_network(const NetworkConfig &network);

/// The route for traffic with routing key `key` (a platform name).
Route route_for(const NetworkConfig &network, std::string_view key);

} // namespace quorvello::publisher
