/*
 * Builds draft-creation requests for WordPress sites and the WeChat draft API, and turns each
 * reply into a Delivery. Each runner first checks its credential and builds a JSON body from the
 * submission's markdown rendered as platform HTML. It then sends the body through the injected
 * transport with exchange, and uses member to pull a remote id (and for WordPress a link) from the
 * reply. outcome maps the status and id to created, failed or unknown. JSON encoding failures and
 * unreadable replies become deliveries rather than being raised.
 */
#include "publisher/draft_adapters.h"

#include <nlohmann/json.hpp>

#include "engine/text/base64.h"
#include "publisher/endpoints.h"
#include "publisher/platform_html.h"
#include "publisher/url.h"

namespace quorvello::publisher {
namespace {

using nlohmann::json;

// Unknown outcome for no reply or an unreadable one: the draft may or may not exist, so the user
// is told to look before sending again.
constexpr const char *kNoAnswer =
    "Delivery could not be verified. Check the platform before trying again.";
// Unknown outcome when the platform answered but neither confirmed nor clearly refused, for
// example a 2xx without an id or a 5xx.
constexpr const char *kUncertain =
    "The platform returned an uncertain result. Check for an existing draft.";
// Failed outcome for a clear refusal: a status below 500 outside 2xx, or a 2xx whose errcode is a
// non-zero integer.
constexpr const char *kRejected = "The platform rejected this draft. Check account permissions, "
                                  "credentials and required media.";

// A delivery with no remote id and no link, used for every outcome except a created draft.
Delivery make_delivery(const Target &target, Status status, std::string message) {
    return Delivery{target, status, std::move(message), std::nullopt, std::nullopt};
}

/// The host of the WeChat API, which decides the routing key of a draft request.
std::string wechat_api_host() {
    // Reads the same base address, override included, that run_wechat sends to; when it is
    // unavailable or cannot be parsed the host is empty.
    const auto base = platform_base_address(Platform::WeChat);
    const auto parsed = base ? parse_absolute_url(*base) : std::nullopt;
    return parsed ? parsed->host : std::string();
}

// Only a host equal to the WeChat API host gets the "wechat" key; every other host gets
// "wordpress".
std::string route_key_for(const std::string &host) {
    return host == wechat_api_host() ? "wechat" : "wordpress";
}

// dump throws on strings that are not valid UTF-8; that becomes nullopt, so the caller reports
// "Could not prepare article." instead of raising.
std::optional<std::string> encode(const json &body) {
    try {
        return body.dump();
    } catch (const json::exception &) {
        return std::nullopt;
    }
}

// A reply that arrived and parsed as JSON: its HTTP status and body.
struct Answer {
    long status;
    json value;
};

// nullopt covers three cases: no transport configured, no response, or a body that is not JSON
// (parse runs with exceptions off and yields a discarded value); outcome reports all three alike
// as Unknown.
std::optional<Answer> exchange(const DeliveryContext &context, const ExchangeDeps &deps,
                               HttpRequest request) {
    if (!deps.transport) {
        return std::nullopt;
    }
    const auto response = deps.transport(context.network, request);
    if (!response) {
        return std::nullopt;
    }
    json value = json::parse(response->body, nullptr, false);
    if (value.is_discarded()) {
        return std::nullopt;
    }
    return Answer{response->status, std::move(value)};
}

/// The outcome table shared by both platforms.
Delivery outcome(const Target &target, const std::optional<Answer> &answer,
                 std::optional<std::string> remote_id, std::optional<std::string> link) {
    if (!answer) {
        return make_delivery(target, Status::Unknown, kNoAnswer);
    }
    // Any 2xx counts as success; every other code falls through to the split at 500 below.
    const bool success = answer->status >= 200 && answer->status <= 299;
    if (success && remote_id) {
        // An empty id names nothing on the platform: the draft is reported without one.
        return Delivery{target, Status::DraftCreated,
                        "Remote draft created. Review and publish on the platform.",
                        remote_id->empty() ? std::nullopt : std::move(remote_id), std::move(link)};
    }
    // A 2xx without an id may still carry an error code in the body: a non-zero integer errcode,
    // say {"errcode": 1}, is a refusal, while a missing, zero or non-integer errcode leaves the
    // result uncertain.
    if (success) {
        const json *errcode = nullptr;
        if (answer->value.is_object()) {
            auto it = answer->value.find("errcode");
            errcode = it == answer->value.end() ? nullptr : &*it;
        }
        if (errcode != nullptr && errcode->is_number_integer() && *errcode != 0) {
            return make_delivery(target, Status::Failed, kRejected);
        }
        return make_delivery(target, Status::Unknown, kUncertain);
    }
    // Below 500 (4xx, and also 1xx or 3xx) is a refusal; 500 and above may have stored the draft,
    // so it stays Unknown.
    if (answer->status < 500) {
        return make_delivery(target, Status::Failed, kRejected);
    }
    return make_delivery(target, Status::Unknown, kUncertain);
}

// Looks up a top-level key of the reply; nullptr when there was no reply, the body is not an
// object, or the key is absent. The pointer lives only as long as the answer it points into.
const json *member(const std::optional<Answer> &answer, const char *key) {
    if (!answer || !answer->value.is_object()) {
        return nullptr;
    }
    auto it = answer->value.find(key);
    return it == answer->value.end() ? nullptr : &*it;
}

} // namespace

// Letters, digits and * - . _ pass through, a space becomes +, and every other byte becomes %
// followed by its high and low nibble in hex; for example "a/b c" gives "a%2Fb+c". Bytes are read
// as unsigned, so non-ASCII UTF-8 is encoded byte by byte.
std::string form_encode(std::string_view value) {
    static constexpr std::string_view kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : value) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '*' || c == '-' || c == '.' || c == '_';
        if (plain) {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

Delivery run_wordpress(const DeliveryContext &context, const ExchangeDeps &deps) {
    const Target &target = context.target;
    const std::string &password = context.credentials.wordpress;
    // Credential checks come before anything is built or sent, so these failures are Failed
    // (nothing sent) rather than Unknown.
    if (password.empty() || password.size() > 1024 || target.username.empty()) {
        return make_delivery(target, Status::Failed,
                             "Enter the WordPress username and application password.");
    }
    // Validates the endpoint as a WordPress site; the rule's error sentence becomes the delivery
    // message.
    auto site = wordpress_site_rule(target.endpoint);
    if (!site) {
        return make_delivery(target, Status::Failed, site.error());
    }
    const Submission &article = context.job.submission;
    const auto body = encode({{"content", render_platform_html(article.markdown)},
                              {"status", "draft"},
                              {"title", article.title}});
    if (!body) {
        return make_delivery(target, Status::Failed, "Could not prepare article.");
    }
    HttpRequest request;
    request.url = wordpress_rest_address(*site);
    request.route_key = route_key_for(site->host);
    request.headers = {
        {"Content-Type", "application/json"},
        {"Authorization", "Basic " + text::encode_base64(target.username + ":" + password)}};
    request.body = *body;
    const auto answer = exchange(context, deps, std::move(request));
    std::optional<std::string> remote_id;
    std::optional<std::string> link;
    // Only a non-negative integer id counts, and dump turns 42 into "42"; a string or negative id
    // leaves remote_id empty, which outcome treats as no id.
    if (const json *id = member(answer, "id");
        id != nullptr && id->is_number_integer() && *id >= 0) {
        remote_id = id->dump();
    }
    if (const json *url = member(answer, "link");
        url != nullptr && url->is_string() &&
        url->get_ref<const std::string &>().starts_with("https://")) {
        link = url->get<std::string>();
    }
    return outcome(target, answer, std::move(remote_id), std::move(link));
}

Delivery run_wechat(const DeliveryContext &context, const ExchangeDeps &deps) {
    const Target &target = context.target;
    const std::string &token = context.credentials.wechat;
    // Length caps bound the token before it is form-encoded into the URL.
    if (token.empty() || token.size() > 2048) {
        return make_delivery(target, Status::Failed, "Enter a current WeChat access token.");
    }
    // Uses the same base address as route_key_for, so an override file affects both alike; an
    // unavailable address fails before anything is sent.
    const auto base = platform_base_address(Platform::WeChat);
    const auto parsed = base ? parse_absolute_url(*base) : std::nullopt;
    if (!parsed) {
        return make_delivery(target, Status::Failed, "WeChat endpoint is unavailable.");
    }
    const Submission &article = context.job.submission;
    // A single article entry; the thumbnail media id is taken from the target unchanged, and both
    // comment flags are sent as 0.
    const json entry = {{"content", render_platform_html(article.markdown)},
                        {"need_open_comment", 0},
                        {"only_fans_can_comment", 0},
                        {"thumb_media_id", target.thumbnail},
                        {"title", article.title}};
    const auto body = encode({{"articles", json::array({entry})}});
    if (!body) {
        return make_delivery(target, Status::Failed, "Could not prepare article.");
    }
    HttpRequest request;
    // The token travels as the access_token query value, form-encoded so characters such as + or &
    // cannot break the query.
    request.url =
        append_to_path(*parsed, "/cgi-bin/draft/add") + "?access_token=" + form_encode(token);
    request.route_key = route_key_for(parsed->host);
    request.headers = {{"Content-Type", "application/json"}};
    request.body = *body;
    const auto answer = exchange(context, deps, std::move(request));
    std::optional<std::string> remote_id;
    // The draft id is the string media_id; WeChat drafts carry no link.
    if (const json *id = member(answer, "media_id"); id != nullptr && id->is_string()) {
        remote_id = id->get<std::string>();
    }
    return outcome(target, answer, std::move(remote_id), std::nullopt);
}

} // namespace quorvello::publisher
