/*
 * Works out which address a route check probes for a target, sends one HEAD request there and
 * turns the answer into a small JSON report. Endpoint and address problems and routing set-up
 * failures come back as a PublishError, while an ordinary connection failure still gives a report,
 * with reachable set to false.
 */
#include "publisher/route_check.h"

#include "engine/jobs/result.h"
#include "publisher/endpoints.h"
#include "publisher/url.h"

namespace quorvello::publisher {
namespace {

// Wraps a code and a message as the error side of an expected result for every failure path below.
std::unexpected<PublishError> failure(ErrorCode code, std::string message) {
    return std::unexpected(PublishError{code, std::move(message)});
}

// A platform without a base address, or one whose base does not parse as an absolute address, is a
// Network error and not Invalid, because no user-entered value is involved.
std::expected<std::string, PublishError> fixed_address(Platform platform, std::string_view path) {
    const auto base = platform_base_address(platform);
    const auto parsed = base ? parse_absolute_url(*base) : std::nullopt;
    if (!parsed) {
        return failure(ErrorCode::Network, "The platform endpoint is unavailable.");
    }
    return append_to_path(*parsed, path);
}

} // namespace

// WordPress and Ghost derive the address from the user's endpoint, so their rule failures are
// Invalid; DEV probes its articles path and every other platform probes the root.
std::expected<std::string, PublishError> route_check_address(const Target &target) {
    switch (target.platform) {
    case Platform::Webhook:
        return failure(ErrorCode::Network,
                       "Test the workflow with a simulation or its own test endpoint.");
    case Platform::WordPress: {
        auto site = wordpress_site_rule(target.endpoint);
        if (!site) {
            return failure(ErrorCode::Invalid, site.error());
        }
        return wordpress_rest_address(*site);
    }
    case Platform::Ghost: {
        auto site = https_url_rule(target.endpoint);
        if (!site) {
            return failure(ErrorCode::Invalid, site.error());
        }
        return append_to_path(*site, "/ghost/api/admin/posts/");
    }
    case Platform::DevTo:
        return fixed_address(target.platform, "/api/articles");
    default:
        return fixed_address(target.platform, "/");
    }
}

std::expected<nlohmann::json, PublishError>
check_route(const NetworkConfig &network, const Target &target, const Transport &transport) {
    // The address is resolved before the transport is checked, so a bad endpoint is reported even
    // when no transport is plugged in.
    auto address = TRY(route_check_address(target));
    if (!transport) {
        return failure(ErrorCode::Network, "Could not initialize network routing.");
    }
    HttpRequest request;
    request.method = HttpRequest::Method::Head;
    request.url = std::move(address);
    request.route_key = std::string(platform_name(target.platform));
    const auto response = transport(network, request);
    // Only set-up failures abort; any other transport error becomes an unreachable report.
    if (!response && response.error().kind == TransportError::Kind::Setup) {
        return std::unexpected(response.error().error);
    }
    // authorization_checked is false in both reports, because the request carries no credentials.
    nlohmann::json result = {{"authorization_checked", false}};
    if (response) {
        result["reachable"] = true;
        result["http_status"] = response->status;
        result["message"] = "Platform responded. Account authorization has not been checked.";
    } else {
        result["reachable"] = false;
        result["message"] = "Connection failed. Check proxy, DNS, TLS and platform availability.";
    }
    return result;
}

} // namespace quorvello::publisher
