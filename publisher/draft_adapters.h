#pragma once

#include "publisher/http_transport.h"
#include "publisher/remote.h"

namespace quorvello::publisher {

/// A WordPress draft through the site's REST API with Basic authentication. Never raises:
/// every problem is a `failed` (nothing sent) or `unknown` (maybe sent) delivery.
Delivery run_wordpress(const DeliveryContext &context, const ExchangeDeps &deps);

/// A draft in a WeChat Official Account's draft box through the draft API.
Delivery run_wechat(const DeliveryContext &context, const ExchangeDeps &deps);

/// The form encoding (application/x-www-form-urlencoded) of one query value.
std::string form_encode(std::string_view value);

} // namespace quorvello::publisher
