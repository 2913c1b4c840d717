/*
 * Sends one signed JSON request to a Webhook receiver, either to publish an article or to ask
 * about an earlier delivery, and turns the reply into a Delivery. Both public entry points go
 * through run_exchange. It picks and length-checks the secret, derives the idempotency key, then
 * builds, encodes and size-checks the body. It then checks the clock and the endpoint, signs
 * "<timestamp>.<body>" and sends through the injected transport. interpret then trusts only a 2xx
 * JSON object that repeats version 1, the same key and a known status. Any other reply becomes
 * Unknown with kUnverified.
 */
#include "publisher/webhook.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/text/hex.h"
#include "publisher/crypto.h"
#include "publisher/platform_html.h"
#include "publisher/url.h"

namespace quorvello::publisher {
namespace {

using nlohmann::json;

constexpr const char *kUnverified =
    "Delivery could not be verified. Check the destination before retrying.";
// The secret bounds are in bytes and must stay in step with the message in run_exchange. The
// payload limit is 1024 * 1024 = 1048576 bytes of encoded JSON.
constexpr std::size_t kMinSecretBytes = 32;
constexpr std::size_t kMaxSecretBytes = 1024;
constexpr std::size_t kMaxPayloadBytes = 1024 * 1024;
constexpr std::size_t kMaxRemoteIdLength = 200;

// Chooses the payload's event and content. It also chooses whether failures before sending count
// as Failed or Unknown.
enum class Exchange { Publication, Status };

Delivery make_delivery(const Target &target, Status status, std::string message,
                       std::optional<std::string> remote_id = std::nullopt) {
    return Delivery{target, status, std::move(message), std::move(remote_id), std::nullopt};
}

// Accepts only non-empty strings of at most 200 ASCII letters, digits and "-.:_". For example
// "post:42" passes and "post 42" fails on the space. A value that fails is treated as no remote id
// at all.
bool is_remote_id(const json &value) {
    if (!value.is_string()) {
        return false;
    }
    const auto &text = value.get_ref<const std::string &>();
    if (text.empty() || text.size() > kMaxRemoteIdLength) {
        return false;
    }
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '.' || c == ':' || c == '_';
    });
}

// Every payload carries version 1, the idempotency key and the job id. Publication adds the title,
// the raw Markdown and its rendered HTML. A status request adds the existing remote id, or JSON
// null when there is none.
json build_payload(const DeliveryContext &context, Exchange kind, const std::string &key,
                   const Delivery *existing) {
    const Submission &article = context.job.submission;
    json payload = {{"version", 1}, {"idempotency_key", key}, {"job_id", article.id}};
    if (kind == Exchange::Publication) {
        payload["event"] = "publication.requested";
        payload["content"] = {{"html", render_platform_html(article.markdown)},
                              {"markdown", article.markdown},
                              {"title", article.title}};
    } else {
        payload["event"] = "publication.status_requested";
        payload["remote_id"] =
            existing != nullptr && existing->remote_id ? json(*existing->remote_id) : json(nullptr);
    }
    return payload;
}

// dump throws for strings that are not valid UTF-8. Catching the exception lets run_exchange
// report the problem as a message instead.
std::optional<std::string> encode(const json &payload) {
    try {
        return payload.dump();
    } catch (const json::exception &) {
        return std::nullopt; // text that is not valid UTF-8
    }
}

// Pairs a status with its user-facing text. message always points at a string literal.
struct Receipt {
    Status status;
    const char *message;
};

// "accepted" and "processing" both map to Accepted. A status that is not a string, or a string not
// listed here, gives nullopt, and interpret then reports the delivery as unverified.
std::optional<Receipt> map_receipt_status(const json &status) {
    if (!status.is_string()) {
        return std::nullopt;
    }
    const auto &text = status.get_ref<const std::string &>();
    constexpr const char *kAccepted =
        "Accepted by the destination. Publication is not confirmed. Check status later.";
    if (text == "accepted" || text == "processing") {
        return Receipt{Status::Accepted, kAccepted};
    }
    if (text == "draft_created") {
        return Receipt{Status::DraftCreated,
                       "Destination reports a draft was created. Review it on the platform."};
    }
    if (text == "published") {
        return Receipt{Status::Published, "Destination reports publication completed."};
    }
    if (text == "rejected") {
        return Receipt{Status::Failed, "Destination rejected this request without publishing. "
                                       "Check its configuration."};
    }
    return std::nullopt;
}

// The checks run in order: 2xx status, JSON object, version and key echo, remote id match, known
// status. Example: a 200 reply {"version":1,"idempotency_key":K,"status":"rejected"} with no
// remote_id gives Failed. The same reply with "published" gives Unknown, because only a rejection
// is believed without a valid remote id.
Delivery interpret(const Target &target, const HttpResponse &response, const std::string &key,
                   const Delivery *existing) {
    const Delivery unverified = make_delivery(target, Status::Unknown, kUnverified);
    if (response.status < 200 || response.status > 299) {
        return unverified;
    }
    // With exceptions off, malformed JSON yields a discarded value. That value is not an object,
    // so it falls into the unverified case.
    const json answer = json::parse(response.body, nullptr, false);
    if (!answer.is_object()) {
        return unverified;
    }
    const auto version = answer.find("version");
    const auto sent_key = answer.find("idempotency_key");
    // is_number_integer rejects 1.0, so the version must be the integer 1.
    if (version == answer.end() || !version->is_number_integer() || *version != 1 ||
        sent_key == answer.end() || !sent_key->is_string() || *sent_key != key) {
        return unverified;
    }
    const auto remote = answer.find("remote_id");
    const bool has_remote = remote != answer.end() && is_remote_id(*remote);
    // When the earlier delivery has a remote id, the reply must repeat it exactly. has_remote is
    // tested first, so get_ref only runs on a string that has been validated.
    if (existing != nullptr && existing->remote_id &&
        (!has_remote || remote->get_ref<const std::string &>() != *existing->remote_id)) {
        return unverified;
    }
    const auto status = answer.find("status");
    const auto receipt = status == answer.end() ? std::nullopt : map_receipt_status(*status);
    if (!receipt) {
        return unverified;
    }
    if (!has_remote) {
        return receipt->status == Status::Failed
                   ? make_delivery(target, Status::Failed, receipt->message)
                   : unverified;
    }
    return make_delivery(target, receipt->status, receipt->message, remote->get<std::string>());
}

Delivery run_exchange(const DeliveryContext &context, const ExchangeDeps &deps, Exchange kind,
                      const Delivery *existing) {
    const Target &target = context.target;
    // A status request never downgrades an existing delivery to Failed, even when it cannot be
    // sent.
    const Status failure = kind == Exchange::Publication ? Status::Failed : Status::Unknown;
    const std::string &secret = select_webhook_secret(context.credentials, target);
    // Example: a 31-byte secret is refused before anything is built or sent.
    if (secret.size() < kMinSecretBytes || secret.size() > kMaxSecretBytes) {
        return make_delivery(target, failure,
                             "Enter a Webhook signing secret of 32 to 1024 bytes.");
    }
    // The key depends only on the job and the target, so retries reuse it. It goes both in the
    // body and in the Idempotency-Key header.
    const std::string key = webhook_idempotency_key(context.job, target);
    const auto body = encode(build_payload(context, kind, key, existing));
    if (!body) {
        return make_delivery(target, failure, "Could not prepare Webhook content.");
    }
    if (body->size() > kMaxPayloadBytes) {
        return make_delivery(target, failure,
                             "Prepared Webhook content exceeds 1 MiB. Shorten the article.");
    }
    // The timestamp header is the clock's decimal value and is part of the signed message.
    // Negative values are refused.
    const long long now = deps.clock();
    if (now < 0) {
        return make_delivery(target, failure, "Check the system clock.");
    }
    // The endpoint's error text is passed on unchanged as the delivery message.
    auto endpoint = https_url_rule(target.endpoint);
    if (!endpoint) {
        return make_delivery(target, failure, endpoint.error());
    }
    const std::string timestamp = std::to_string(now);
    HttpRequest request;
    request.url = endpoint->normalised;
    request.route_key = "webhook";
    // The signature is computed from *body here, before body is moved into the request on the next
    // line. Reversing that order would sign an empty string.
    request.headers = {{"Content-Type", "application/json"},
                       {"X-Quorvello-Timestamp", timestamp},
                       {"X-Quorvello-Signature", webhook_signature(secret, timestamp, *body)},
                       {"Idempotency-Key", key}};
    request.body = std::move(*body);
    // Without a transport, or without a response, the outcome is Unknown rather than Failed, even
    // for publication.
    if (!deps.transport) {
        return make_delivery(target, Status::Unknown, kUnverified);
    }
    const auto response = deps.transport(context.network, request);
    if (!response) {
        return make_delivery(target, Status::Unknown, kUnverified);
    }
    return interpret(target, *response, key, existing);
}

} // namespace

// The lookup matches the endpoint string exactly, not its normalised form. The returned reference
// points into credentials, so credentials must outlive its use.
const std::string &select_webhook_secret(const Credentials &credentials, const Target &target) {
    const auto it = credentials.webhook_secrets.find(target.endpoint);
    return it != credentials.webhook_secrets.end() ? it->second : credentials.webhook;
}

// Example: job "j1" with one Webhook target gives "j1-webhook". With two targets each gets
// "j1-webhook-" plus the 64 hex digits of SHA-256 over its normalised address. The raw endpoint is
// used when the address does not parse. Endpoints that normalise alike therefore share a key.
std::string webhook_idempotency_key(const Job &job, const Target &target) {
    const auto &targets = job.submission.targets;
    const auto webhooks = std::count_if(targets.begin(), targets.end(), [](const Target &t) {
        return t.platform == Platform::Webhook;
    });
    if (webhooks == 1) {
        return job.submission.id + "-webhook";
    }
    const auto parsed = parse_absolute_url(target.endpoint);
    const std::string &address = parsed ? parsed->normalised : target.endpoint;
    return job.submission.id + "-webhook-" + sha256_hex(address);
}

// Example: timestamp "12345" and body "{}" sign the message "12345.{}". The header value is "v1="
// plus the hex digest.
std::string webhook_signature(std::string_view secret, std::string_view timestamp,
                              std::string_view body) {
    std::string message;
    message.reserve(timestamp.size() + 1 + body.size());
    message.append(timestamp).append(".").append(body);
    return "v1=" + text::to_hex(hmac_sha256(secret, message));
}

Delivery deliver_webhook(const DeliveryContext &context, const ExchangeDeps &deps) {
    return run_exchange(context, deps, Exchange::Publication, nullptr);
}

// Passing &existing makes the payload carry its remote id. It also makes interpret demand the same
// id back.
Delivery request_webhook_status(const DeliveryContext &context, const Delivery &existing,
                                const ExchangeDeps &deps) {
    return run_exchange(context, deps, Exchange::Status, &existing);
}

} // namespace quorvello::publisher
