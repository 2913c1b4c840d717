/*
 * Sends an article to the Ghost, DEV or Hashnode API and turns the answer into a Delivery.
 * prepare_article_request builds each platform's URL, headers and JSON body, including a signed
 * Ghost admin token. It then refuses bodies over 1 MiB and headers that contain control
 * characters. run_article_api adds the common headers and sends the request through the injected
 * transport. interpret reads the reply: listed 4xx statuses mean Failed, and any other non-2xx
 * status or an unconvincing body means Unknown. Success is reported only when the platform
 * confirms an id and the requested draft or published state.
 */
#include "publisher/article_adapters.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/jobs/result.h"
#include "engine/text/base64.h"
#include "engine/text/hex.h"
#include "publisher/crypto.h"
#include "publisher/endpoints.h"
#include "publisher/platform_html.h"
#include "publisher/url.h"

namespace quorvello::publisher {
namespace {

using nlohmann::json;

// The Unknown message is used whenever the request may have reached the platform but success
// cannot be shown, so the user is told to check before retrying.
constexpr const char *kUnverified =
    "Delivery could not be verified. Check the platform before trying again.";
constexpr std::size_t kMaxBodyBytes = 1024 * 1024;
// Added to the current clock value to form the token's expiry.
constexpr long long kGhostTokenLifetime = 300;

constexpr const char *kHashnodeDraft = "mutation QuorvelloDraft($input: CreateDraftInput!) { "
                                       "createDraft(input: $input) { draft { id } } }";
constexpr const char *kHashnodePublish = "mutation QuorvelloPublish($input: PublishPostInput!) { "
                                         "publishPost(input: $input) { post { id url } } }";

enum class State { Draft, Published, Uncertain };

Delivery make_delivery(const Target &target, Status status, std::string message) {
    return Delivery{target, status, std::move(message), std::nullopt, std::nullopt};
}

// dump() can throw, for example on invalid UTF-8 in the article text; that case becomes nullopt so
// the callers can answer a sentence.
std::optional<std::string> encode(const json &value) {
    try {
        return value.dump();
    } catch (const json::exception &) {
        return std::nullopt;
    }
}

/// The address of a fixed platform API with `path` appended; nullopt when unusable.
std::optional<std::string> fixed_address(Platform platform, std::string_view path) {
    // Yields nullopt if the platform has no base address or if that address does not parse as
    // absolute.
    const auto base = platform_base_address(platform);
    const auto parsed = base ? parse_absolute_url(*base) : std::nullopt;
    if (!parsed) {
        return std::nullopt;
    }
    return append_to_path(*parsed, path);
}

bool publication_requested(const Target &target) {
    return target.mode == Mode::Publish;
}

std::expected<ArticleRequest, std::string> prepare_ghost(const DeliveryContext &context,
                                                         const Clock &clock) {
    // A negative clock value is refused before any token is signed.
    const long long now = clock();
    if (now < 0) {
        return std::unexpected("Check the system clock.");
    }
    auto site = TRY(https_url_rule(context.target.endpoint));
    // The token is built from the stored Ghost key with the current time as issue time.
    auto token = TRY(ghost_admin_token(context.credentials.ghost, now));
    const Submission &article = context.job.submission;
    // Ghost receives rendered HTML, whereas DEV and Hashnode receive the raw Markdown.
    const json post = {{"html", render_platform_html(article.markdown)},
                       {"status", publication_requested(context.target) ? "published" : "draft"},
                       {"title", article.title}};
    ArticleRequest request;
    // The source=html query goes with the "html" field sent in the post.
    request.url = append_to_path(site, "/ghost/api/admin/posts/") + "?source=html";
    request.headers = {{"Authorization", "Ghost " + token}, {"Accept-Version", "v5.0"}};
    auto body = encode({{"posts", json::array({post})}});
    if (!body) {
        return std::unexpected("Could not prepare article.");
    }
    request.body = std::move(*body);
    return request;
}

std::expected<ArticleRequest, std::string> prepare_devto(const DeliveryContext &context) {
    const std::string &key = context.credentials.devto;
    // An empty key or one longer than 1024 characters is refused before any network use.
    if (key.empty() || key.size() > 1024) {
        return std::unexpected("Enter a DEV Community API key.");
    }
    auto url = fixed_address(Platform::DevTo, "/api/articles");
    if (!url) {
        return std::unexpected("DEV endpoint is unavailable.");
    }
    const Submission &article = context.job.submission;
    ArticleRequest request;
    request.url = std::move(*url);
    request.headers = {{"api-key", key}, {"Accept", "application/vnd.forem.api-v1+json"}};
    auto body = encode({{"article",
                         {{"body_markdown", article.markdown},
                          {"published", publication_requested(context.target)},
                          {"title", article.title}}}});
    if (!body) {
        return std::unexpected("Could not prepare article.");
    }
    request.body = std::move(*body);
    return request;
}

std::expected<ArticleRequest, std::string> prepare_hashnode(const DeliveryContext &context) {
    const std::string &token = context.credentials.hashnode;
    // The same length gate as DEV, but the ceiling here is 2048 characters.
    if (token.empty() || token.size() > 2048) {
        return std::unexpected("Enter a Hashnode personal access token.");
    }
    auto url = fixed_address(Platform::Hashnode, "/");
    if (!url) {
        return std::unexpected("Hashnode endpoint is unavailable.");
    }
    const Submission &article = context.job.submission;
    ArticleRequest request;
    request.url = std::move(*url);
    request.headers = {{"Authorization", token}};
    const json input = {{"contentMarkdown", article.markdown},
                        {"publicationId", context.target.username},
                        {"title", article.title}};
    auto body = encode(
        {{"query", publication_requested(context.target) ? kHashnodePublish : kHashnodeDraft},
         {"variables", {{"input", input}}}});
    if (!body) {
        return std::unexpected("Could not prepare article.");
    }
    request.body = std::move(*body);
    return request;
}

// Answers nullptr for a non-object value as well as for a missing key, so chained lookups on odd
// replies simply find nothing.
const json *find(const json &object, const char *key) {
    if (!object.is_object()) {
        return nullptr;
    }
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

/// What a 2xx answer says about the article.
struct Reading {
    std::optional<std::string> remote_id;
    State state = State::Uncertain;
    // Points into the parsed answer, so a Reading must not outlive the json it was read from.
    const json *link = nullptr;
};

// Accepts 1 to 200 ASCII letters, digits or hyphens.
bool is_ghost_id(const std::string &id) {
    return !id.empty() && id.size() <= 200 && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-';
    });
}

Reading read_ghost(const json &answer) {
    Reading reading;
    const json *posts = find(answer, "posts");
    // A reply without a non-empty posts array leaves the state Uncertain, which interpret treats
    // as unverified.
    if (posts == nullptr || !posts->is_array() || posts->empty()) {
        return reading;
    }
    const json &post = posts->front();
    if (const json *id = find(post, "id");
        id != nullptr && id->is_string() && is_ghost_id(id->get_ref<const std::string &>())) {
        reading.remote_id = id->get<std::string>();
    }
    if (const json *status = find(post, "status"); status != nullptr && status->is_string()) {
        // Any status text other than "published" or "draft" stays Uncertain.
        reading.state = *status == "published" ? State::Published
                        : *status == "draft"   ? State::Draft
                                               : State::Uncertain;
    }
    reading.link = find(post, "url");
    return reading;
}

Reading read_devto(const json &answer) {
    Reading reading;
    // Only a positive integer id counts; it is kept as its decimal text, so 42 becomes "42".
    if (const json *id = find(answer, "id"); id != nullptr && id->is_number_integer() && *id > 0) {
        reading.remote_id = id->dump();
    }
    if (const json *published_at = find(answer, "published_at"); published_at != nullptr) {
        // A null published_at means Draft and a non-empty string means Published; an empty string
        // or a missing field leaves the state Uncertain.
        if (published_at->is_null()) {
            reading.state = State::Draft;
        } else if (published_at->is_string() &&
                   !published_at->get_ref<const std::string &>().empty()) {
            reading.state = State::Published;
        }
    }
    reading.link = find(answer, "url");
    return reading;
}

bool passes_https_rule(const json *value) {
    return value != nullptr && value->is_string() &&
           https_url_rule(value->get_ref<const std::string &>()).has_value();
}

std::optional<Reading> read_hashnode(const json &answer, bool publication) {
    // An "errors" member that is anything but an empty array rejects the whole reply.
    if (const json *errors = find(answer, "errors");
        errors != nullptr && !(errors->is_array() && errors->empty())) {
        return std::nullopt;
    }
    const json *data = find(answer, "data");
    // publishPost.post is read for publication and createDraft.draft for a draft.
    const json *wrapper =
        data == nullptr ? nullptr : find(*data, publication ? "publishPost" : "createDraft");
    const json *post =
        wrapper == nullptr ? nullptr : find(*wrapper, publication ? "post" : "draft");
    Reading reading;
    if (post == nullptr) {
        return reading;
    }
    if (const json *id = find(*post, "id"); id != nullptr && id->is_string()) {
        const auto &value = id->get_ref<const std::string &>();
        // The id is kept only when it is exactly 24 hexadecimal digits.
        if (value.size() == 24 && std::all_of(value.begin(), value.end(), text::is_hex_digit)) {
            reading.remote_id = value;
        }
    }
    reading.link = find(*post, "url");
    // A published post must carry a link that passes the HTTPS rule, or the reply is rejected as a
    // whole.
    if (publication && !passes_https_rule(reading.link)) {
        return std::nullopt;
    }
    reading.state = publication ? State::Published : State::Draft;
    return reading;
}

// These client-error statuses mean the platform refused the request outright, so Failed is
// reported instead of Unknown.
bool is_listed_rejection(long status) {
    constexpr long kRejections[] = {400, 401, 403, 404, 405, 413, 415, 422, 429};
    return std::find(std::begin(kRejections), std::end(kRejections), status) !=
           std::end(kRejections);
}

Delivery interpret(const Target &target, const HttpResponse &response) {
    const Delivery unverified = make_delivery(target, Status::Unknown, kUnverified);
    // The listed statuses are checked first, so a 404 becomes Failed while a 500 or a 302 falls
    // through to unverified.
    if (is_listed_rejection(response.status)) {
        return make_delivery(
            target, Status::Failed,
            "The platform rejected the request. Check credentials, permissions and content.");
    }
    if (response.status < 200 || response.status > 299) {
        return unverified;
    }
    // A body that is not JSON is an answer whose value is null: it reports nothing.
    const json answer = json::parse(response.body, nullptr, false);
    const bool publication = publication_requested(target);
    std::optional<Reading> reading;
    switch (target.platform) {
    case Platform::Ghost:
        reading = read_ghost(answer);
        break;
    case Platform::DevTo:
        reading = read_devto(answer);
        break;
    case Platform::Hashnode:
        reading = read_hashnode(answer, publication);
        break;
    default:
        break;
    }
    const State requested = publication ? State::Published : State::Draft;
    // The reading must hold an id and the exact state asked for. For example, Ghost answering
    // "draft" to a publish request gives unverified, not a success.
    if (!reading || !reading->remote_id || reading->state != requested) {
        return unverified;
    }
    Delivery delivery =
        publication
            ? make_delivery(target, Status::Published, "Platform reports publication completed.")
            : make_delivery(target, Status::DraftCreated,
                            "Remote draft created. Review and publish on the "
                            "platform.");
    delivery.remote_id = std::move(reading->remote_id);
    // The link is optional on success and is kept only when it passes the HTTPS rule.
    if (passes_https_rule(reading->link)) {
        delivery.link = reading->link->get<std::string>();
    }
    return delivery;
}

} // namespace

// Builds an HS256 JSON Web Token from a Ghost key of the form id:secret.
std::expected<std::string, std::string> ghost_admin_token(std::string_view key, long long now) {
    const auto colon = key.find(':');
    if (colon == std::string_view::npos) {
        return std::unexpected("Enter a Ghost Admin API key (id:secret).");
    }
    // A 24-digit id, the colon and a 64-digit secret make 89 characters. Checking that every
    // character is a hex digit or a colon also rules out a second colon elsewhere.
    const bool well_formed = colon == 24 && key.size() == 89 &&
                             std::all_of(key.begin(), key.end(),
                                         [](char c) { return text::is_hex_digit(c) || c == ':'; });
    if (!well_formed) {
        return std::unexpected("Enter a valid Ghost Admin API key (id:secret).");
    }
    const auto secret = text::from_hex(key.substr(colon + 1));
    // 64 hex digits decode to 32 bytes, which the size check confirms.
    if (!secret || secret->size() != 32) {
        return std::unexpected("Invalid Ghost signing key.");
    }
    const json header = {
        {"alg", "HS256"}, {"kid", std::string(key.substr(0, colon))}, {"typ", "JWT"}};
    // With now at 1000, the claims carry iat 1000 and exp 1300.
    const json claims = {{"aud", "/admin/"}, {"exp", now + kGhostTokenLifetime}, {"iat", now}};
    // A JSON Web Token's parts are URL-safe Base64 without padding.
    const auto base64url = [](std::string_view bytes) {
        return text::encode_base64(bytes, text::Base64Alphabet::UrlSafe,
                                   text::Base64Padding::Unpadded);
    };
    const std::string signing_input = base64url(header.dump()) + "." + base64url(claims.dump());
    // The signature is computed over the two encoded parts joined by a dot and is appended as the
    // third part.
    return signing_input + "." + base64url(hmac_sha256(*secret, signing_input));
}

std::expected<ArticleRequest, std::string> prepare_article_request(const DeliveryContext &context,
                                                                   const Clock &clock) {
    std::expected<ArticleRequest, std::string> request;
    switch (context.target.platform) {
    case Platform::Ghost:
        request = prepare_ghost(context, clock);
        break;
    case Platform::DevTo:
        request = prepare_devto(context);
        break;
    case Platform::Hashnode:
        request = prepare_hashnode(context);
        break;
    default:
        // Platforms without an article API are refused here, before any size or header check.
        return std::unexpected("Choose a supported article API.");
    }
    if (!request) {
        return request;
    }
    // The limit applies to the encoded JSON body, which can be larger than the article text
    // itself.
    if (request->body.size() > kMaxBodyBytes) {
        return std::unexpected("Prepared content exceeds 1 MiB. Shorten the article.");
    }
    for (const auto &[name, value] : request->headers) {
        // Only header values are checked. A control character such as a newline in a pasted key
        // would break the request's headers.
        if (has_control_characters(value)) {
            return std::unexpected("Enter a valid API key.");
        }
    }
    return request;
}

Delivery run_article_api(const DeliveryContext &context, const ExchangeDeps &deps) {
    const Target &target = context.target;
    auto prepared = prepare_article_request(context, deps.clock);
    if (!prepared) {
        return make_delivery(target, Status::Failed, prepared.error());
    }
    HttpRequest request;
    request.url = std::move(prepared->url);
    // The platform name serves as the transport's route key.
    request.route_key = std::string(platform_name(target.platform));
    request.headers.emplace_back("Content-Type", "application/json");
    for (auto &header : prepared->headers) {
        request.headers.push_back(std::move(header));
    }
    // Content-Type comes first, the platform's own headers follow, and User-Agent comes last.
    request.headers.emplace_back("User-Agent", "Quorvello/0.2");
    request.body = std::move(prepared->body);
    // Without a transport the request is never sent, yet the result is still reported as Unknown
    // rather than Failed.
    if (!deps.transport) {
        return make_delivery(target, Status::Unknown, kUnverified);
    }
    const auto response = deps.transport(context.network, request);
    // An empty response, meaning no HTTP answer at all, cannot show whether the article arrived,
    // hence Unknown.
    if (!response) {
        return make_delivery(target, Status::Unknown, kUnverified);
    }
    return interpret(target, *response);
}

} // namespace quorvello::publisher
