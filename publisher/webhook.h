#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "publisher/http_transport.h"
#include "publisher/remote.h"

namespace quorvello::publisher {

/// The signing secret for `target`: the `webhook_secrets` entry keyed by the endpoint exactly
/// as stored, else the single `webhook` secret. Length is not checked here.
const std::string &select_webhook_secret(const Credentials &credentials, const Target &target);

/// The idempotency key: "<job id>-webhook" when the job has exactly one Webhook target, else
/// "<job id>-webhook-" and the SHA-256 (hex) of the endpoint's normalised address.
std::string webhook_idempotency_key(const Job &job, const Target &target);

/// "v1=" and the lower-case hex HMAC-SHA256 of "<timestamp>.<body>" keyed with `secret`.
std::string webhook_signature(std::string_view secret, std::string_view timestamp,
                              std::string_view body);

/// The signed publication request to the target's receiver. Failures before sending give
/// `failed`; anything but a complete, matching receipt afterwards gives `unknown`.
Delivery deliver_webhook(const DeliveryContext &context, const ExchangeDeps &deps);

/// The signed status request about `existing`; every failure gives `unknown` (which poll
/// treats as "not verified"). When `existing` has a remote id the receipt must repeat it.
Delivery request_webhook_status(const DeliveryContext &context, const Delivery &existing,
                                const ExchangeDeps &deps);

} // namespace quorvello::publisher
