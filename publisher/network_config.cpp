/*
 * Reads the user's network settings from JSON, checks them, and picks the route for each
 * platform's traffic. network_from_json checks only types, so unknown override names pass it;
 * validate_network then checks names and lengths and, only when some route is custom, the proxy
 * address. route_for gives an override precedence over the global mode.
 */
#include "publisher/network_config.h"

#include <array>
#include <utility>

#include "publisher/model.h"
#include "publisher/url.h"

namespace quorvello::publisher {
namespace {

std::optional<Route> parse_route(const nlohmann::json &value) {
    if (!value.is_string()) {
        return std::nullopt;
    }
    const auto &text = value.get_ref<const std::string &>();
    // Route names match exactly and in lower case; "System" or a non-string yields nullopt.
    if (text == "system") {
        return Route::System;
    }
    if (text == "direct") {
        return Route::Direct;
    }
    if (text == "custom") {
        return Route::Custom;
    }
    return std::nullopt;
}

PublishError network_error(const char *message) {
    return PublishError{ErrorCode::Network, message};
}

// True when the global mode or any single override is custom; this decides whether the proxy is
// checked at all.
bool uses_custom(const NetworkConfig &network) {
    if (network.mode == Route::Custom) {
        return true;
    }
    for (const auto &[key, route] : network.overrides) {
        if (route == Route::Custom) {
            return true;
        }
    }
    return false;
}

} // namespace

std::optional<NetworkConfig> network_from_json(const nlohmann::json &value) {
    if (!value.is_object()) {
        return std::nullopt;
    }
    NetworkConfig network;
    // An absent mode keeps System; a present but unknown one rejects the whole configuration.
    if (auto mode = value.find("mode"); mode != value.end()) {
        auto route = parse_route(*mode);
        if (!route) {
            return std::nullopt;
        }
        network.mode = *route;
    }
    const std::array<std::pair<const char *, std::string *>, 3> fields = {{
        {"proxy", &network.proxy},
        {"username", &network.username},
        {"password", &network.password},
    }};
    for (const auto &[key, out] : fields) {
        auto it = value.find(key);
        if (it == value.end()) {
            continue;
        }
        // A non-string proxy, username or password, null included, rejects the whole
        // configuration.
        if (!it->is_string()) {
            return std::nullopt;
        }
        *out = it->get<std::string>();
    }
    if (auto overrides = value.find("overrides"); overrides != value.end()) {
        if (!overrides->is_object()) {
            return std::nullopt;
        }
        // Override keys are not checked against platform names here; validate_network rejects
        // unknown ones.
        for (const auto &[platform, route_value] : overrides->items()) {
            auto route = parse_route(route_value);
            if (!route) {
                return std::nullopt;
            }
            network.overrides.emplace(platform, *route);
        }
    }
    return network;
}

std::expected<void, PublishError> validate_network(const NetworkConfig &network) {
    // Map keys are unique, so more than 13 entries must include a name that is not a platform.
    if (network.overrides.size() > kPlatformCount) {
        return std::unexpected(network_error("Choose a supported platform routing override."));
    }
    for (const auto &[platform, route] : network.overrides) {
        if (!parse_platform(platform)) {
            return std::unexpected(network_error("Choose a supported platform routing override."));
        }
    }
    // The proxy may hold up to 2048 bytes, while username and password must stay below 256.
    if (network.proxy.size() > 2048 || network.username.size() >= 256 ||
        network.password.size() >= 256) {
        return std::unexpected(network_error("Proxy settings are too long."));
    }
    // With no custom route anywhere, the proxy text is not parsed, so an invalid address is
    // accepted.
    if (!uses_custom(network)) {
        return {};
    }
    auto proxy = parse_absolute_url(network.proxy);
    if (!proxy) {
        return std::unexpected(network_error("Enter a valid custom proxy address."));
    }
    const bool socks = proxy->scheme == "socks5" || proxy->scheme == "socks5h";
    const bool known_scheme = socks || proxy->scheme == "http" || proxy->scheme == "https";
    if (!known_scheme || proxy->has_user || proxy->has_password || proxy->has_query ||
        proxy->has_fragment || (proxy->path != "/" && !proxy->path.empty())) {
        return std::unexpected(network_error(
            "Use an HTTP, HTTPS or SOCKS5 proxy. Enter authentication in the separate fields."));
    }
    // SOCKS5 needs both credentials or neither; for HTTP proxies one without the other is not
    // rejected here.
    if (socks && network.username.empty() != network.password.empty()) {
        return std::unexpected(
            network_error("SOCKS5 authentication needs both username and password."));
    }
    return {};
}

Route route_for(const NetworkConfig &network, std::string_view key) {
    // An override wins over the global mode; the key is copied to a std::string for the map
    // lookup.
    if (auto it = network.overrides.find(std::string(key)); it != network.overrides.end()) {
        return it->second;
    }
    return network.mode;
}

} // namespace quorvello::publisher
