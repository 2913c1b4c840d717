/*
 * Tests the Ghost, DEV Community and Hashnode article adapters by driving run_platform_adapter
 * through a RecordingTransport. Each run builds a one-target job with job_with, wraps it in
 * with_context and then checks either the captured HTTP requests or the returned Delivery. The
 * request tests pin exact URLs, route keys, JSON bodies and header order. The preparation tests
 * expect a Failed delivery with a fixed sentence and no request at all. The outcome table maps a
 * canned status and body to the delivery's status, remote id, link and message, while the Ghost
 * token tests check the signed admin token on its own.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/text/base64.h"
#include "engine/text/hex.h"
#include "publisher/adapters.h"
#include "publisher/article_adapters.h"
#include "publisher/crypto.h"
#include "publisher/tests/loopback.h"
#include "publisher/tests/remote_support.h"

namespace quorvello::publisher {
namespace {

using namespace testing;
using nlohmann::json;

// Message every Unknown row of the outcome table must carry, whichever platform answered.
constexpr const char *kUnverified =
    "Delivery could not be verified. Check the platform before trying again.";
// Message every Failed row of the outcome table must carry.
constexpr const char *kRejected =
    "The platform rejected the request. Check credentials, permissions and content.";
// A 24-character hex id. The secret is 64 hex characters, so KeyChecks can break it by one
// character in either direction.
const std::string kGhostId = "0123456789abcdef01234567";
const std::string kGhostSecret(64, 'a');
// Put in the Hashnode target's second field and expected back verbatim as publicationId in the
// request body.
const std::string kPublication = "abcdefabcdefabcdefabcdef";

// The site goes in the target's third field. The default has no path, so the draft check in
// GhostBytes sees the bare-host form of the admin URL.
Target ghost(Mode mode, const std::string &site = "https://ghost.example.test") {
    return Target{Platform::Ghost, mode, site, "", ""};
}
Target devto(Mode mode) {
    return Target{Platform::DevTo, mode, "", "", ""};
}
Target hashnode(Mode mode) {
    return Target{Platform::Hashnode, mode, "", kPublication, ""};
}

// Every value here is expected verbatim in a header or token, so changing one breaks the
// byte-exact request tests.
Credentials creds() {
    Credentials credentials;
    credentials.ghost = kGhostId + ":" + kGhostSecret;
    credentials.devto = "dev-key";
    credentials.hashnode = "hn-token";
    return credentials;
}

// Fixing now at 1'700'000'000 makes the Ghost token reproducible, so GhostBytes can rebuild the
// exact Authorization header. The adapter runs for target index 0 of a one-target job.
Delivery run(const Target &target, const Credentials &credentials, RecordingTransport &transport,
             long long now = 1'700'000'000) {
    const Job job = job_with({target});
    return with_context(job, 0, credentials, [&](const DeliveryContext &context) {
        return run_platform_adapter(context, transport.deps(now));
    });
}

// Keeps empty pieces: "a..b" gives three parts and "" gives one. A token with a stray dot
// therefore fails the three-part check instead of being silently merged.
std::vector<std::string> split(const std::string &text, char separator) {
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == separator) {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

// Unpadded URL-safe Base64, the encoding each JWT segment must use.
std::string base64url(std::string_view bytes) {
    return text::encode_base64(bytes, text::Base64Alphabet::UrlSafe, text::Base64Padding::Unpadded);
}

// The header and payload JSON have sorted keys and no spaces, and exp is iat plus 300 (1700000000
// becomes 1700000300). The signature is HMAC-SHA256 over "header.payload".
TEST(GhostToken, IsAnHs256TokenOverSortedCompactJson) {
    const auto token = ghost_admin_token(kGhostId + ":" + kGhostSecret, 1'700'000'000);
    ASSERT_TRUE(token) << token.error();
    const auto parts = split(*token, '.');
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0], base64url(R"({"alg":"HS256","kid":")" + kGhostId + R"(","typ":"JWT"})"));
    EXPECT_EQ(parts[1], base64url(R"({"aud":"/admin/","exp":1700000300,"iat":1700000000})"));
    // The signing key is the secret decoded from hex (32 bytes here), not its 64 hex characters.
    const std::string key = *text::from_hex(kGhostSecret);
    EXPECT_EQ(parts[2], base64url(hmac_sha256(key, parts[0] + "." + parts[1])));
    // No standard-alphabet characters or padding may remain anywhere in the token.
    EXPECT_EQ(token->find_first_of("+/="), std::string::npos);
}

// A key without a colon, or an empty one, gets the first sentence. A secret that is one character
// short or long, or not hex, gets the "valid" sentence, as does an id one character short. A
// 63-character secret followed by a colon reaches the later signing-key check.
TEST(GhostToken, KeyChecks) {
    const std::pair<std::string, const char *> cases[] = {
        {"", "Enter a Ghost Admin API key (id:secret)."},
        {kGhostId + kGhostSecret, "Enter a Ghost Admin API key (id:secret)."},
        {kGhostId + ":" + kGhostSecret.substr(1), "Enter a valid Ghost Admin API key (id:secret)."},
        {kGhostId.substr(1) + ":" + kGhostSecret + "a",
         "Enter a valid Ghost Admin API key (id:secret)."},
        {kGhostId + ":" + kGhostSecret.substr(1) + "g",
         "Enter a valid Ghost Admin API key (id:secret)."},
        {kGhostId + ":" + kGhostSecret.substr(1) + ":", "Invalid Ghost signing key."},
    };
    for (const auto &[key, message] : cases) {
        const auto token = ghost_admin_token(key, 1);
        ASSERT_FALSE(token) << key;
        EXPECT_EQ(token.error(), message) << key;
    }
    // Uppercase hex in the id is accepted.
    EXPECT_TRUE(ghost_admin_token("ABCDEF" + kGhostId.substr(6) + ":" + kGhostSecret, 1));
}

// A site with a sub-folder and a trailing slash keeps the path and gets exactly one slash before
// ghost/api. The Markdown is sent as rendered HTML, and headers are compared as an ordered list,
// so their order is part of the contract.
TEST(ArticleRequests, GhostBytes) {
    RecordingTransport transport;
    run(ghost(Mode::Publish, "https://example.test/blog/"), creds(), transport);
    ASSERT_EQ(transport.requests().size(), 1u);
    const HttpRequest &request = transport.requests()[0];
    EXPECT_EQ(request.url, "https://example.test/blog/ghost/api/admin/posts/?source=html");
    EXPECT_EQ(request.route_key, "ghost");
    EXPECT_EQ(request.body, R"({"posts":[{"html":"<p>Body <em>text</em>.</p>\n",)"
                            R"("status":"published","title":"Title"}]})");
    const std::vector<std::pair<std::string, std::string>> headers = {
        {"Content-Type", "application/json"},
        {"Authorization",
         "Ghost " + *ghost_admin_token(kGhostId + ":" + kGhostSecret, 1'700'000'000)},
        {"Accept-Version", "v5.0"},
        {"User-Agent", "Quorvello/0.2"}};
    EXPECT_EQ(request.headers, headers);

    // Draft mode changes only the status field; the default site without a trailing slash still
    // gets a single separating slash.
    RecordingTransport draft;
    run(ghost(Mode::Draft), creds(), draft);
    EXPECT_NE(draft.requests()[0].body.find(R"("status":"draft")"), std::string::npos);
    EXPECT_EQ(draft.requests()[0].url,
              "https://ghost.example.test/ghost/api/admin/posts/?source=html");
}

// DEV receives the raw Markdown rather than HTML, and the draft or publish choice is carried only
// by the boolean published field.
TEST(ArticleRequests, DevBytes) {
    RecordingTransport transport;
    run(devto(Mode::Draft), creds(), transport);
    ASSERT_EQ(transport.requests().size(), 1u);
    const HttpRequest &request = transport.requests()[0];
    EXPECT_EQ(request.url, "https://dev.to/api/articles");
    EXPECT_EQ(request.route_key, "devto");
    EXPECT_EQ(request.body, R"({"article":{"body_markdown":"Body *text*.","published":false,)"
                            R"("title":"Title"}})");
    const std::vector<std::pair<std::string, std::string>> headers = {
        {"Content-Type", "application/json"},
        {"api-key", "dev-key"},
        {"Accept", "application/vnd.forem.api-v1+json"},
        {"User-Agent", "Quorvello/0.2"}};
    EXPECT_EQ(request.headers, headers);
    RecordingTransport publish;
    run(devto(Mode::Publish), creds(), publish);
    EXPECT_NE(publish.requests()[0].body.find(R"("published":true)"), std::string::npos);
}

// The endpoints file redirects the fixed Hashnode address to a loopback URL. The URL, headers and
// input stay the same for both modes, and only the GraphQL mutation differs.
TEST(ArticleRequests, HashnodeBytes) {
    TempFolder dir;
    write_bytes(dir.path() / "e.json", R"({"hashnode": "https://127.0.0.1:9/"})");
    ScopedEnv env("QUORVELLO_PUBLISHER_ENDPOINTS", (dir.path() / "e.json").string());
    const std::pair<Mode, std::string> cases[] = {
        {Mode::Draft, "mutation QuorvelloDraft($input: CreateDraftInput!) { createDraft(input: "
                      "$input) { draft { id } } }"},
        {Mode::Publish, "mutation QuorvelloPublish($input: PublishPostInput!) { "
                        "publishPost(input: $input) { post { id url } } }"},
    };
    for (const auto &[mode, query] : cases) {
        RecordingTransport transport;
        run(hashnode(mode), creds(), transport);
        ASSERT_EQ(transport.requests().size(), 1u);
        const HttpRequest &request = transport.requests()[0];
        EXPECT_EQ(request.url, "https://127.0.0.1:9/");
        EXPECT_EQ(request.route_key, "hashnode");
        EXPECT_EQ(request.body, R"({"query":")" + query +
                                    R"(","variables":{"input":{"contentMarkdown":"Body *text*.",)"
                                    R"("publicationId":")" +
                                    kPublication + R"(","title":"Title"}}})");
        // Hashnode takes the bare token as Authorization, with no scheme prefix.
        const std::vector<std::pair<std::string, std::string>> headers = {
            {"Content-Type", "application/json"},
            {"Authorization", "hn-token"},
            {"User-Agent", "Quorvello/0.2"}};
        EXPECT_EQ(request.headers, headers);
    }
}

TEST(ArticleRequests, PreparationFailuresSendNothing) {
    struct Case {
        Target target;
        std::function<void(Credentials &)> change;
        long long now;
        std::string message;
    };
    // now is -1 only in the clock case; every other case uses 1 so that the clock check passes.
    const Case cases[] = {
        {ghost(Mode::Draft), [](Credentials &) {}, -1, "Check the system clock."},
        {ghost(Mode::Draft, "ghost.example.test"), [](Credentials &) {}, 1,
         "Enter an HTTPS Webhook endpoint."},
        {ghost(Mode::Draft, "https://ghost.example.test/?a=b"), [](Credentials &) {}, 1,
         "Use an HTTPS Webhook URL without credentials, query or fragment."},
        {ghost(Mode::Draft), [](Credentials &c) { c.ghost = "nocolon"; }, 1,
         "Enter a Ghost Admin API key (id:secret)."},
        {ghost(Mode::Draft), [](Credentials &c) { c.ghost.pop_back(); }, 1,
         "Enter a valid Ghost Admin API key (id:secret)."},
        {devto(Mode::Draft), [](Credentials &c) { c.devto.clear(); }, 1,
         "Enter a DEV Community API key."},
        {devto(Mode::Draft), [](Credentials &c) { c.devto = std::string(1025, 'k'); }, 1,
         "Enter a DEV Community API key."},
        {devto(Mode::Draft), [](Credentials &c) { c.devto = "key\nInjected: yes"; }, 1,
         "Enter a valid API key."},
        {devto(Mode::Draft), [](Credentials &c) { c.devto = std::string("key\x7f"); }, 1,
         "Enter a valid API key."},
        {hashnode(Mode::Draft), [](Credentials &c) { c.hashnode.clear(); }, 1,
         "Enter a Hashnode personal access token."},
        {hashnode(Mode::Draft), [](Credentials &c) { c.hashnode = std::string(2049, 't'); }, 1,
         "Enter a Hashnode personal access token."},
        {hashnode(Mode::Draft), [](Credentials &c) { c.hashnode = "tok\r"; }, 1,
         "Enter a valid API key."},
    };
    for (const Case &c : cases) {
        Credentials credentials = creds();
        c.change(credentials);
        RecordingTransport transport;
        const Delivery delivery = run(c.target, credentials, transport, c.now);
        EXPECT_EQ(delivery.status, Status::Failed) << c.message;
        EXPECT_EQ(delivery.message, c.message);
        EXPECT_TRUE(transport.requests().empty()) << c.message;
    }
    // A tab is allowed inside a header value.
    Credentials tabbed = creds();
    // The contrast case: a tab is the one control character that still lets the request go out.
    tabbed.devto = "key\tpart";
    RecordingTransport transport;
    run(devto(Mode::Draft), tabbed, transport);
    EXPECT_EQ(transport.requests().size(), 1u);
}

// Markdown of exactly 1024*1024 bytes is already refused, and nothing reaches the transport.
TEST(ArticleRequests, BodyOverOneMebibyteIsRefused) {
    Job job = job_with({devto(Mode::Draft)});
    job.submission.markdown = std::string(1024 * 1024, 'a');
    RecordingTransport transport;
    const Delivery delivery = with_context(job, 0, creds(), [&](const DeliveryContext &context) {
        return run_platform_adapter(context, transport.deps());
    });
    EXPECT_EQ(delivery.message, "Prepared content exceeds 1 MiB. Shorten the article.");
    EXPECT_TRUE(transport.requests().empty());
}

TEST(ArticleRequests, UnusableFixedAddresses) {
    TempFolder dir;
    // "::" is not a usable address and 5 is not a string; both must end as "endpoint is
    // unavailable" without sending. One transport is shared, so its empty log covers both runs.
    write_bytes(dir.path() / "e.json", R"({"devto": "::", "hashnode": 5})");
    ScopedEnv env("QUORVELLO_PUBLISHER_ENDPOINTS", (dir.path() / "e.json").string());
    RecordingTransport transport;
    EXPECT_EQ(run(devto(Mode::Draft), creds(), transport).message, "DEV endpoint is unavailable.");
    EXPECT_EQ(run(hashnode(Mode::Draft), creds(), transport).message,
              "Hashnode endpoint is unavailable.");
    EXPECT_TRUE(transport.requests().empty());
}

// One canned answer and everything the resulting Delivery must hold; an empty optional means the
// field must stay unset.
struct OutcomeCase {
    const char *name;
    Target target;
    long status;
    std::string body;
    Status expected;
    std::optional<std::string> remote_id;
    std::optional<std::string> link;
};

// Only an answer that proves the requested state counts. Ghost's status must match the mode, and
// ids with underscores are refused. DEV needs an id above zero, with published_at null for a draft
// or a non-empty string for publish. Hashnode refuses a non-empty errors array, a short id, the
// wrong mutation or a URL with a query. Plain-http links are dropped while the status stands. 422,
// 429 and 401 are Failed; 500, 409 and 301 stay Unknown even with a good body.
TEST(ArticleOutcomes, AcceptOnlyTheRequestedState) {
    const std::string hn_id = "0123456789abcdef01234567";
    const OutcomeCase cases[] = {
        {"ghost draft", ghost(Mode::Draft), 201,
         R"({"posts":[{"id":"p-1","status":"draft","url":"https://g/p"}]})", Status::DraftCreated,
         "p-1", "https://g/p"},
        {"ghost published", ghost(Mode::Publish), 201,
         R"({"posts":[{"id":"p-1","status":"published","url":"http://g/p"}]})", Status::Published,
         "p-1", std::nullopt},
        {"ghost mismatch",
         ghost(Mode::Publish),
         201,
         R"({"posts":[{"id":"p-1","status":"draft"}]})",
         Status::Unknown,
         {},
         {}},
        {"ghost scheduled",
         ghost(Mode::Draft),
         201,
         R"({"posts":[{"id":"p-1","status":"scheduled"}]})",
         Status::Unknown,
         {},
         {}},
        {"ghost bad id",
         ghost(Mode::Draft),
         201,
         R"({"posts":[{"id":"p_1","status":"draft"}]})",
         Status::Unknown,
         {},
         {}},
        {"ghost empty posts", ghost(Mode::Draft), 201, R"({"posts":[]})", Status::Unknown, {}, {}},
        {"ghost not json", ghost(Mode::Draft), 201, "created", Status::Unknown, {}, {}},
        {"dev draft", devto(Mode::Draft), 201,
         R"({"id":7,"published_at":null,"url":"https://dev/7"})", Status::DraftCreated, "7",
         "https://dev/7"},
        {"dev published",
         devto(Mode::Publish),
         201,
         R"({"id":7,"published_at":"2024-01-01T00:00:00Z"})",
         Status::Published,
         "7",
         {}},
        {"dev id zero",
         devto(Mode::Draft),
         201,
         R"({"id":0,"published_at":null})",
         Status::Unknown,
         {},
         {}},
        {"dev draft but published",
         devto(Mode::Draft),
         201,
         R"({"id":7,"published_at":"2024-01-01"})",
         Status::Unknown,
         {},
         {}},
        {"dev publish but draft",
         devto(Mode::Publish),
         201,
         R"({"id":7,"published_at":null})",
         Status::Unknown,
         {},
         {}},
        {"dev missing published_at",
         devto(Mode::Draft),
         201,
         R"({"id":7})",
         Status::Unknown,
         {},
         {}},
        {"dev empty published_at",
         devto(Mode::Publish),
         201,
         R"({"id":7,"published_at":""})",
         Status::Unknown,
         {},
         {}},
        {"hashnode draft",
         hashnode(Mode::Draft),
         200,
         R"({"data":{"createDraft":{"draft":{"id":")" + hn_id + R"("}}}})",
         Status::DraftCreated,
         hn_id,
         {}},
        {"hashnode published", hashnode(Mode::Publish), 200,
         R"({"data":{"publishPost":{"post":{"id":")" + hn_id +
             R"(","url":"https://h.example/p"}}},"errors":[]})",
         Status::Published, hn_id, "https://h.example/p"},
        {"hashnode errors",
         hashnode(Mode::Draft),
         200,
         R"({"data":{"createDraft":{"draft":{"id":")" + hn_id +
             R"("}}},"errors":[{"message":"x"}]})",
         Status::Unknown,
         {},
         {}},
        {"hashnode url with query",
         hashnode(Mode::Publish),
         200,
         R"({"data":{"publishPost":{"post":{"id":")" + hn_id +
             R"(","url":"https://h.example/p?x=1"}}}})",
         Status::Unknown,
         {},
         {}},
        {"hashnode short id",
         hashnode(Mode::Draft),
         200,
         R"({"data":{"createDraft":{"draft":{"id":"abc"}}}})",
         Status::Unknown,
         {},
         {}},
        {"hashnode publish answered as draft",
         hashnode(Mode::Publish),
         200,
         R"({"data":{"createDraft":{"draft":{"id":")" + hn_id + R"("}}}})",
         Status::Unknown,
         {},
         {}},
        {"500",
         devto(Mode::Draft),
         500,
         R"({"id":7,"published_at":null})",
         Status::Unknown,
         {},
         {}},
        {"422", devto(Mode::Draft), 422, "{}", Status::Failed, {}, {}},
        {"429", ghost(Mode::Draft), 429, "", Status::Failed, {}, {}},
        {"401 html", hashnode(Mode::Draft), 401, "<html/>", Status::Failed, {}, {}},
        {"409", devto(Mode::Draft), 409, "{}", Status::Unknown, {}, {}},
        {"301", devto(Mode::Draft), 301, "{}", Status::Unknown, {}, {}},
    };
    for (const OutcomeCase &c : cases) {
        // The transport replies to the single request with this status and body.
        RecordingTransport transport(RecordingTransport::answer(c.status, c.body));
        const Delivery delivery = run(c.target, creds(), transport);
        EXPECT_EQ(delivery.status, c.expected) << c.name;
        EXPECT_EQ(delivery.remote_id, c.remote_id) << c.name;
        EXPECT_EQ(delivery.link, c.link) << c.name;
        // The message is chosen from the expected status alone, so every adapter must use the same
        // four sentences.
        const char *message = c.expected == Status::Failed    ? kRejected
                              : c.expected == Status::Unknown ? kUnverified
                              : c.expected == Status::Published
                                  ? "Platform reports publication completed."
                                  : "Remote draft created. Review and publish on the platform.";
        EXPECT_EQ(delivery.message, message) << c.name;
    }
    // A default RecordingTransport, given no answer, must leave the delivery Unknown rather than
    // Failed.
    RecordingTransport silent;
    EXPECT_EQ(run(devto(Mode::Draft), creds(), silent).status, Status::Unknown);
}

} // namespace
} // namespace quorvello::publisher
