/*
 * Tests the WordPress and WeChat draft adapters, the refusal of platforms with no direct API, and
 * form_encode. Each run builds a one-target job and hands a RecordingTransport to
 * run_platform_adapter, then inspects either the captured request or the Delivery. The outcome
 * tables feed a canned answer, or a transport error, into the transport, and each row fixes the
 * status, message, remote id and link together. WeChat's fixed address is redirected through an
 * endpoints file named in QUORVELLO_PUBLISHER_ENDPOINTS.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/text/base64.h"
#include "publisher/adapters.h"
#include "publisher/crypto.h"
#include "publisher/draft_adapters.h"
#include "publisher/tests/loopback.h"
#include "publisher/tests/remote_support.h"

namespace quorvello::publisher {
namespace {

using namespace testing;
using nlohmann::json;

// Used when no usable answer arrived, including non-JSON bodies.
constexpr const char *kNoAnswer =
    "Delivery could not be verified. Check the platform before trying again.";
// Used when an answer arrived but cannot be read as success or as a refusal.
constexpr const char *kUncertain =
    "The platform returned an uncertain result. Check for an existing draft.";
constexpr const char *kRejected = "The platform rejected this draft. Check account permissions, "
                                  "credentials and required media.";
constexpr const char *kCreated = "Remote draft created. Review and publish on the platform.";

// The site is the third field and the WordPress username the fourth; these adapters only create
// drafts.
Target wordpress(const std::string &site = "https://blog.example.test") {
    return Target{Platform::WordPress, Mode::Draft, site, "editor", ""};
}

// The fifth field is sent as thumb_media_id in the WeChat body.
Target wechat() {
    return Target{Platform::WeChat, Mode::Draft, "", "", "thumb-1"};
}

Credentials creds() {
    Credentials credentials;
    credentials.wordpress = "app pass";
    // The space, slash, plus and equals signs make the query-string encoding visible: the URL must
    // contain "tok+en%2F%2B%3D".
    credentials.wechat = "tok en/+=";
    return credentials;
}

Delivery run(const Target &target, const Credentials &credentials, RecordingTransport &transport) {
    const Job job = job_with({target});
    return with_context(job, 0, credentials, [&](const DeliveryContext &context) {
        return run_platform_adapter(context, transport.deps());
    });
}

// The host is lowercased, the default port 443 dropped and repeated trailing slashes collapsed to
// one, while a sub-folder such as /news stays before wp-json.
TEST(WordPressAdapter, RestAddressKeepsTheSubFolder) {
    const std::pair<const char *, const char *> cases[] = {
        {"https://blog.example.test", "https://blog.example.test/wp-json/wp/v2/posts"},
        {"https://blog.example.test/", "https://blog.example.test/wp-json/wp/v2/posts"},
        {"https://example.test/news/", "https://example.test/news/wp-json/wp/v2/posts"},
        {"https://example.test/news///", "https://example.test/news/wp-json/wp/v2/posts"},
        {"https://Example.test:443/news", "https://example.test/news/wp-json/wp/v2/posts"},
    };
    for (const auto &[site, address] : cases) {
        RecordingTransport transport;
        run(wordpress(site), creds(), transport);
        ASSERT_EQ(transport.requests().size(), 1u) << site;
        EXPECT_EQ(transport.requests()[0].url, address);
    }
}

// The body uses "content" for the rendered HTML, and the status is always draft. Only two headers
// are sent, with Basic authentication built from "username:password".
TEST(WordPressAdapter, RequestBytes) {
    RecordingTransport transport;
    run(wordpress(), creds(), transport);
    ASSERT_EQ(transport.requests().size(), 1u);
    const HttpRequest &request = transport.requests()[0];
    EXPECT_EQ(request.route_key, "wordpress");
    EXPECT_EQ(request.body, R"({"content":"<p>Body <em>text</em>.</p>\n","status":"draft",)"
                            R"("title":"Title"})");
    const std::vector<std::pair<std::string, std::string>> headers = {
        {"Content-Type", "application/json"},
        {"Authorization", "Basic " + text::encode_base64("editor:app pass")}};
    EXPECT_EQ(request.headers, headers);
    // Pins the Base64 output itself, so an encoder change cannot pass unnoticed by shifting both
    // sides.
    EXPECT_EQ(text::encode_base64("editor:app pass"), "ZWRpdG9yOmFwcCBwYXNz");
}

// A missing username, a missing password or a password of 1025 characters share one sentence. A
// site that is not a URL, uses http, or carries user:pass@ is refused before any request.
TEST(WordPressAdapter, RefusalsSendNothing) {
    struct Case {
        Target target;
        std::string password;
        std::string message;
    };
    Target no_user = wordpress();
    no_user.username.clear();
    const Case cases[] = {
        {wordpress(), "", "Enter the WordPress username and application password."},
        {wordpress(), std::string(1025, 'p'),
         "Enter the WordPress username and application password."},
        {no_user, "pass", "Enter the WordPress username and application password."},
        {wordpress("blog"), "pass", "Enter an HTTPS WordPress site URL."},
        {wordpress("http://blog.example.test"), "pass",
         "Use an HTTPS site URL without credentials, query or fragment."},
        {wordpress("https://u:p@blog.example.test"), "pass",
         "Use an HTTPS site URL without credentials, query or fragment."},
    };
    for (const Case &c : cases) {
        RecordingTransport transport;
        Credentials credentials;
        credentials.wordpress = c.password;
        const Delivery delivery = run(c.target, credentials, transport);
        EXPECT_EQ(delivery.status, Status::Failed) << c.message;
        EXPECT_EQ(delivery.message, c.message);
        EXPECT_TRUE(transport.requests().empty());
    }
    RecordingTransport transport;
    Credentials longest;
    // 1024 characters is the longest password still sent.
    longest.wordpress = std::string(1024, 'p');
    run(wordpress(), longest, transport);
    EXPECT_EQ(transport.requests().size(), 1u);
}

struct OutcomeCase {
    const char *name;
    // Either a response for the transport to return or a transport error standing for no answer at
    // all.
    std::expected<HttpResponse, TransportError> answer;
    Status status;
    const char *message;
    std::optional<std::string> remote_id;
    std::optional<std::string> link;
};

// The id must be a non-negative JSON integer; 0 counts as created, while a string or -1 is
// uncertain. A plain-http link is dropped. A 401 answer is a refusal only when its body is JSON;
// HTML counts as no answer. 302 with JSON is rejected, and 503 stays uncertain even with an id.
TEST(WordPressAdapter, OutcomeTable) {
    const OutcomeCase cases[] = {
        {"no answer", RecordingTransport::no_answer(), Status::Unknown, kNoAnswer, {}, {}},
        {"created", RecordingTransport::answer(201, R"({"id":42,"link":"https://b/p/42"})"),
         Status::DraftCreated, kCreated, "42", "https://b/p/42"},
        {"plain http link",
         RecordingTransport::answer(201, R"({"id":42,"link":"http://b/p"})"),
         Status::DraftCreated,
         kCreated,
         "42",
         {}},
        {"id zero",
         RecordingTransport::answer(201, R"({"id":0})"),
         Status::DraftCreated,
         kCreated,
         "0",
         {}},
        {"id string",
         RecordingTransport::answer(201, R"({"id":"42"})"),
         Status::Unknown,
         kUncertain,
         {},
         {}},
        {"id negative",
         RecordingTransport::answer(201, R"({"id":-1})"),
         Status::Unknown,
         kUncertain,
         {},
         {}},
        {"401 html",
         RecordingTransport::answer(401, "<html>denied</html>"),
         Status::Unknown,
         kNoAnswer,
         {},
         {}},
        {"401 json",
         RecordingTransport::answer(401, R"({"code":"rest_forbidden"})"),
         Status::Failed,
         kRejected,
         {},
         {}},
        {"302 json",
         RecordingTransport::answer(302, R"({"id":1})"),
         Status::Failed,
         kRejected,
         {},
         {}},
        {"503 json",
         RecordingTransport::answer(503, R"({"id":1})"),
         Status::Unknown,
         kUncertain,
         {},
         {}},
    };
    for (const OutcomeCase &c : cases) {
        RecordingTransport transport(c.answer);
        const Delivery delivery = run(wordpress(), creds(), transport);
        EXPECT_EQ(delivery.status, c.status) << c.name;
        EXPECT_EQ(delivery.message, c.message) << c.name;
        EXPECT_EQ(delivery.remote_id, c.remote_id) << c.name;
        EXPECT_EQ(delivery.link, c.link) << c.name;
    }
}

// The access token travels form-encoded in the query string, not in a header, so Content-Type is
// the only header. Comments are switched off with 0 flags.
TEST(WeChatAdapter, RequestBytes) {
    TempFolder dir;
    write_bytes(dir.path() / "endpoints.json", R"({"wechat": "https://wx.example.test/"})");
    ScopedEnv env("QUORVELLO_PUBLISHER_ENDPOINTS", (dir.path() / "endpoints.json").string());
    RecordingTransport transport;
    run(wechat(), creds(), transport);
    ASSERT_EQ(transport.requests().size(), 1u);
    const HttpRequest &request = transport.requests()[0];
    EXPECT_EQ(request.url,
              "https://wx.example.test/cgi-bin/draft/add?access_token=tok+en%2F%2B%3D");
    EXPECT_EQ(request.route_key, "wechat");
    EXPECT_EQ(request.body,
              R"({"articles":[{"content":"<p>Body <em>text</em>.</p>\n","need_open_comment":0,)"
              R"("only_fans_can_comment":0,"thumb_media_id":"thumb-1","title":"Title"}]})");
    const std::vector<std::pair<std::string, std::string>> headers = {
        {"Content-Type", "application/json"}};
    EXPECT_EQ(request.headers, headers);
}

// Without an endpoints file the built-in host is used. An empty token or one of 2049 characters is
// refused, and so is an endpoint that is not an address, all before sending.
TEST(WeChatAdapter, BuiltInHostAndRefusals) {
    RecordingTransport transport;
    run(wechat(), creds(), transport);
    ASSERT_EQ(transport.requests().size(), 1u);
    EXPECT_TRUE(transport.requests()[0].url.starts_with(
        "https://api.weixin.qq.com/cgi-bin/draft/add?access_token="));

    for (const std::string &token : {std::string(), std::string(2049, 't')}) {
        RecordingTransport refused;
        Credentials credentials;
        credentials.wechat = token;
        const Delivery delivery = run(wechat(), credentials, refused);
        EXPECT_EQ(delivery.status, Status::Failed);
        EXPECT_EQ(delivery.message, "Enter a current WeChat access token.");
        EXPECT_TRUE(refused.requests().empty());
    }

    TempFolder dir;
    write_bytes(dir.path() / "endpoints.json", R"({"wechat": "not an address"})");
    ScopedEnv env("QUORVELLO_PUBLISHER_ENDPOINTS", (dir.path() / "endpoints.json").string());
    RecordingTransport unusable;
    const Delivery delivery = run(wechat(), creds(), unusable);
    EXPECT_EQ(delivery.message, "WeChat endpoint is unavailable.");
    EXPECT_TRUE(unusable.requests().empty());
}

// A string media_id means created, and an empty one leaves no remote id. A non-zero integer
// errcode is a refusal. errcode 0 alone, a text errcode or a numeric media_id are uncertain, as is
// 503 whatever its body.
TEST(WeChatAdapter, OutcomeTable) {
    const OutcomeCase cases[] = {
        {"media id",
         RecordingTransport::answer(200, R"({"media_id":"M1"})"),
         Status::DraftCreated,
         kCreated,
         "M1",
         {}},
        {"empty media id stored as none",
         RecordingTransport::answer(200, R"({"media_id":""})"),
         Status::DraftCreated,
         kCreated,
         {},
         {}},
        {"errcode",
         RecordingTransport::answer(200, R"({"errcode":40001,"errmsg":"x"})"),
         Status::Failed,
         kRejected,
         {},
         {}},
        {"errcode zero",
         RecordingTransport::answer(200, R"({"errcode":0})"),
         Status::Unknown,
         kUncertain,
         {},
         {}},
        {"errcode text",
         RecordingTransport::answer(200, R"({"errcode":"40001"})"),
         Status::Unknown,
         kUncertain,
         {},
         {}},
        {"media id number",
         RecordingTransport::answer(200, R"({"media_id":5})"),
         Status::Unknown,
         kUncertain,
         {},
         {}},
        {"503",
         RecordingTransport::answer(503, R"({"errcode":1})"),
         Status::Unknown,
         kUncertain,
         {},
         {}},
        {"oversized or broken",
         RecordingTransport::no_answer(),
         Status::Unknown,
         kNoAnswer,
         {},
         {}},
    };
    for (const OutcomeCase &c : cases) {
        RecordingTransport transport(c.answer);
        const Delivery delivery = run(wechat(), creds(), transport);
        EXPECT_EQ(delivery.status, c.status) << c.name;
        EXPECT_EQ(delivery.message, c.message) << c.name;
        EXPECT_EQ(delivery.remote_id, c.remote_id) << c.name;
        EXPECT_EQ(delivery.link, c.link) << c.name;
    }
}

// Each platform without a direct API fails at dispatch with its own sentence and sends nothing.
TEST(AdapterDispatch, PlatformsWithoutAnApiAreRefused) {
    const std::pair<Platform, const char *> cases[] = {
        {Platform::Zhihu, "Use the supported destination mode."},
        {Platform::Webhook, "Use the supported destination mode."},
        {Platform::LinkedIn, "Use assisted publishing for LinkedIn."},
        {Platform::Medium, "Use assisted publishing for Medium."},
        {Platform::X, "Use assisted publishing for this platform."},
        {Platform::Facebook, "Use assisted publishing for this platform."},
        {Platform::Instagram, "Use assisted publishing for this platform."},
        {Platform::YouTube, "Use assisted publishing for this platform."},
    };
    for (const auto &[platform, message] : cases) {
        RecordingTransport transport;
        const Delivery delivery =
            run(Target{platform, Mode::Draft, "", "", ""}, creds(), transport);
        EXPECT_EQ(delivery.status, Status::Failed);
        EXPECT_EQ(delivery.message, message);
        EXPECT_TRUE(transport.requests().empty());
    }
}

// Letters, digits and *-._ stay as they are and a space becomes '+'. The tilde, the slash and each
// byte of é's two-byte UTF-8 form are percent-encoded in uppercase hex.
TEST(FormEncoding, KeepsOnlyUnreservedBytes) {
    EXPECT_EQ(form_encode("aZ09*-._ ~/é"), "aZ09*-._+%7E%2F%C3%A9");
}

} // namespace
} // namespace quorvello::publisher
