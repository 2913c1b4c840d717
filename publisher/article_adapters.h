#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "publisher/http_transport.h"
#include "publisher/remote.h"

namespace quorvello::publisher {

/// The Ghost Admin API token (HS256 JSON Web Token) for an "id:secret" key at time `now`,
/// valid for 300 seconds. The error is the user-facing sentence about the key.
std::expected<std::string, std::string> ghost_admin_token(std::string_view key, long long now);

/// One article API request, prepared completely before anything is sent.
struct ArticleRequest {
    std::string url;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers; ///< the platform's extra headers
};

/// Builds the Ghost, DEV or Hashnode request of a delivery (draft, or publication when the
/// target mode is publish). The error is the sentence of a `failed` delivery.
std::expected<ArticleRequest, std::string> prepare_article_request(const DeliveryContext &context,
                                                                   const Clock &clock);

/// Prepares, sends and reads one article API delivery. The result is accepted only when the
/// platform reports exactly the requested state; never raises.
Delivery run_article_api(const DeliveryContext &context, const ExchangeDeps &deps);

} // namespace quorvello::publisher
