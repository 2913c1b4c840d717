/*
 * Sends real HTTPS webhook deliveries and route checks through the curl transport to loopback
 * servers and proxies, then compares the outcome with what those servers recorded. The
 * LoopbackNetwork fixture makes the test CA the only configured trust file and clears the usual
 * proxy variables, so results do not depend on the machine running the tests. receipt_for plays
 * the receiver: it verifies the HMAC signature and answers a JSON receipt. deliver_to builds a
 * one-target Webhook job and runs deliver_webhook with the shared secret. custom and direct build
 * the two explicit routes that most cases use.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "engine/text/hex.h"
#include "publisher/crypto.h"
#include "publisher/curl_transport.h"
#include "publisher/route_check.h"
#include "publisher/tests/loopback.h"
#include "publisher/tests/remote_support.h"
#include "publisher/webhook.h"

namespace quorvello::publisher {
namespace {

using namespace testing;
using nlohmann::json;
using namespace std::chrono_literals;

// The sender's credentials and receipt_for both use this secret, so a correct request always
// verifies.
const std::string kSecret(40, 'k');

/// Trusts only the test CA and clears every proxy variable, for the test's duration.
class LoopbackNetwork : public ::testing::Test {
protected:
    ScopedEnv m_cert{"SSL_CERT_FILE", TestCa::instance().ca_file.string()};
    // The certificate folder is cleared as well, so trust cannot come from a system folder in
    // place of the test CA file.
    ScopedEnv m_cert_dir{"SSL_CERT_DIR", std::nullopt};
    ScopedEnv m_http{"http_proxy", std::nullopt};
    ScopedEnv m_https{"https_proxy", std::nullopt};
    ScopedEnv m_https_upper{"HTTPS_PROXY", std::nullopt};
    ScopedEnv m_all{"all_proxy", std::nullopt};
    ScopedEnv m_all_upper{"ALL_PROXY", std::nullopt};
    ScopedEnv m_no{"no_proxy", std::nullopt};
    ScopedEnv m_no_upper{"NO_PROXY", std::nullopt};
};

/// A receiver that checks the signature on its own and answers a matching receipt.
std::string receipt_for(const ReceivedRequest &request, const std::string &status = "accepted",
                        std::size_t pad_to = 0) {
    // The expected signature is "v1=" followed by the hex HMAC-SHA256 of the timestamp header, a
    // dot and the raw body. Headers are looked up by lower-case name because ReceivedRequest
    // stores them that way.
    const std::string expected =
        "v1=" + text::to_hex(hmac_sha256(kSecret, request.headers.at("x-quorvello-timestamp") +
                                                      "." + request.body));
    // A mismatch answers 401, so a wrongly signed request can never reach Accepted.
    if (request.headers.at("x-quorvello-signature") != expected) {
        return http_answer(401, R"({"error":"bad signature"})");
    }
    // The receipt echoes the request's Idempotency-Key and reports the fixed remote id "rcpt-1"
    // with the status the caller asked for.
    std::string body = json{
        {"version", 1},
        {"idempotency_key", request.headers.at("idempotency-key")},
        {"remote_id", "rcpt-1"},
        {"status", status}}.dump();
    // Trailing spaces keep the JSON valid while growing the body to exactly pad_to bytes, which
    // the size-limit cases use to test the boundary. A body already at or above pad_to is left
    // unchanged.
    if (body.size() < pad_to) {
        body.append(pad_to - body.size(), ' ');
    }
    return http_answer(200, body);
}

Delivery deliver_to(const std::string &endpoint, const NetworkConfig &network,
                    ClientLimits limits = {}) {
    const Job job = job_with({Target{Platform::Webhook, Mode::Webhook, endpoint, "", ""}});
    Credentials credentials;
    credentials.webhook = kSecret;
    // system_clock_seconds supplies the timestamp that is signed and sent in
    // X-Quorvello-Timestamp.
    const ExchangeDeps deps{curl_transport(limits), system_clock_seconds};
    return deliver_webhook(DeliveryContext{job, job.submission.targets[0], credentials, network},
                           deps);
}

NetworkConfig custom(const std::string &proxy, const std::string &user = "",
                     const std::string &password = "") {
    NetworkConfig network;
    network.mode = Route::Custom;
    network.proxy = proxy;
    network.username = user;
    network.password = password;
    return network;
}

NetworkConfig direct() {
    NetworkConfig network;
    network.mode = Route::Direct;
    return network;
}

// The sender is expected to give the receiver exactly these six headers, in this order.
TEST_F(LoopbackNetwork, SignedDeliveryReachesTheReceiverWithOnlyItsHeaders) {
    HttpsServer server([](const ReceivedRequest &request) { return receipt_for(request); });
    const Delivery delivery = deliver_to(server.base() + "/hook", direct());
    EXPECT_EQ(delivery.status, Status::Accepted) << delivery.message;
    EXPECT_EQ(delivery.remote_id, "rcpt-1");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/hook");
    const std::vector<std::string> names = {"Host",
                                            "Content-Type",
                                            "X-Quorvello-Timestamp",
                                            "X-Quorvello-Signature",
                                            "Idempotency-Key",
                                            "Content-Length"};
    // Comparing the whole list fixes both order and spelling, so any extra header added by the
    // transport, or a reordering, fails this test.
    EXPECT_EQ(requests[0].header_names, names);
}

TEST_F(LoopbackNetwork, UntrustedCertificateGivesNoAnswer) {
    HttpsServer server([](const ReceivedRequest &request) { return receipt_for(request); });
    // Pointing the trust file at a missing path makes the TLS handshake fail, so no request
    // reaches the handler and the status stays Unknown.
    ScopedEnv untrusted("SSL_CERT_FILE", "/nonexistent/ca.pem");
    const Delivery delivery = deliver_to(server.base() + "/hook", direct());
    EXPECT_EQ(delivery.status, Status::Unknown);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(LoopbackNetwork, AnswersThatProveNothing) {
    struct Case {
        const char *name;
        std::function<std::string(const ReceivedRequest &)> answer;
        Status expected;
    };
    // A redirect is never followed or trusted: even a 301 carrying a correctly signed receipt
    // gives Unknown. A body that is not JSON also gives Unknown.
    const Case cases[] = {
        {"redirect",
         [](const ReceivedRequest &) { return http_answer(302, "", "Location: /elsewhere\r\n"); },
         Status::Unknown},
        {"moved permanently",
         [](const ReceivedRequest &request) {
             return http_answer(
                 301,
                 json::parse(receipt_for(request).substr(receipt_for(request).find("\r\n\r\n") + 4))
                     .dump(),
                 "Location: /elsewhere\r\n");
         },
         Status::Unknown},
        {"not json", [](const ReceivedRequest &) { return http_answer(200, "<html>ok</html>"); },
         Status::Unknown},
        {"exactly 1 MiB",
         [](const ReceivedRequest &request) {
             // An answer of exactly kMaxAnswerBytes is still read and trusted, while one byte more
             // gives Unknown.
             return receipt_for(request, "published", kMaxAnswerBytes);
         },
         Status::Published},
        {"1 MiB and a byte",
         [](const ReceivedRequest &request) {
             return receipt_for(request, "published", kMaxAnswerBytes + 1);
         },
         Status::Unknown},
    };
    for (const Case &c : cases) {
        HttpsServer server(c.answer);
        EXPECT_EQ(deliver_to(server.base() + "/hook", direct()).status, c.expected) << c.name;
        // Exactly one request per case shows that an answer proving nothing is not retried.
        EXPECT_EQ(server.requests().size(), 1u) << c.name;
    }
}

TEST_F(LoopbackNetwork, SlowAnswersWaitUpToTheLimit) {
    HttpsServer server([](const ReceivedRequest &request) {
        std::this_thread::sleep_for(1200ms);
        return receipt_for(request);
    });
    // The server sleeps 1200 ms. With ClientLimits{10s, 300ms} the delivery gives up and reports
    // Unknown, while the default limits wait long enough to get Accepted.
    EXPECT_EQ(deliver_to(server.base() + "/hook", direct(), ClientLimits{10s, 300ms}).status,
              Status::Unknown);
    EXPECT_EQ(deliver_to(server.base() + "/hook", direct()).status, Status::Accepted);
}

TEST_F(LoopbackNetwork, CustomRoutesPassThroughTheProxies) {
    using Kind = TunnelProxy::Kind;
    struct Case {
        const char *name;
        Kind kind;
        std::optional<std::pair<std::string, std::string>> required;
        std::string scheme;
        std::string user;
        std::string password;
        bool tunnelled;
    };
    const Case cases[] = {
        {"connect", Kind::HttpConnect, std::nullopt, "http", "", "", true},
        {"connect with login", Kind::HttpConnect, std::pair<std::string, std::string>{"pu", "pp"},
         "http", "pu", "pp", true},
        {"connect wrong login", Kind::HttpConnect, std::pair<std::string, std::string>{"pu", "pp"},
         "http", "pu", "bad", false},
        {"connect over tls", Kind::HttpsConnect, std::nullopt, "https", "", "", true},
        {"connect over tls with login", Kind::HttpsConnect,
         std::pair<std::string, std::string>{"tu", "tp"}, "https", "tu", "tp", true},
        {"socks5", Kind::Socks5, std::nullopt, "socks5", "", "", true},
        {"socks5h", Kind::Socks5, std::nullopt, "socks5h", "", "", true},
        {"socks5 with login", Kind::Socks5, std::pair<std::string, std::string>{"su", "sp"},
         "socks5", "su", "sp", true},
        {"socks5 wrong login", Kind::Socks5, std::pair<std::string, std::string>{"su", "sp"},
         "socks5", "su", "no", false},
    };
    for (const Case &c : cases) {
        // Each case builds a fresh server and proxy, so the request, tunnel and connection counts
        // start from zero.
        HttpsServer server([](const ReceivedRequest &request) { return receipt_for(request); });
        TunnelProxy proxy(c.kind, c.required);
        const auto network =
            custom(c.scheme + "://127.0.0.1:" + std::to_string(proxy.port()), c.user, c.password);
        const Delivery delivery = deliver_to(server.base() + "/hook", network);
        EXPECT_EQ(delivery.status, c.tunnelled ? Status::Accepted : Status::Unknown) << c.name;
        EXPECT_GE(proxy.connections(), 1) << c.name;
        const std::vector<std::string> expected =
            c.tunnelled ? std::vector<std::string>{"127.0.0.1:" + std::to_string(server.port())}
                        : std::vector<std::string>{};
        EXPECT_EQ(proxy.tunnels(), expected) << c.name;
        EXPECT_EQ(server.requests().size(), c.tunnelled ? 1u : 0u) << c.name;
    }
}

TEST_F(LoopbackNetwork, DirectIgnoresTheEnvironmentAndSystemFollowsIt) {
    HttpsServer server([](const ReceivedRequest &request) { return receipt_for(request); });
    TunnelProxy proxy(TunnelProxy::Kind::HttpConnect, std::nullopt);
    const std::string proxy_url = "http://127.0.0.1:" + std::to_string(proxy.port());
    ScopedEnv https_proxy("https_proxy", proxy_url);
    ScopedEnv all_proxy("ALL_PROXY", proxy_url);

    // Direct ignores both the lower-case https_proxy and the upper-case ALL_PROXY: the proxy
    // accepts no connection at all.
    EXPECT_EQ(deliver_to(server.base() + "/hook", direct()).status, Status::Accepted);
    EXPECT_EQ(proxy.connections(), 0);
    EXPECT_EQ(server.requests().size(), 1u);

    // A default NetworkConfig follows the environment variables, which the single tunnel and the
    // second request show.
    EXPECT_EQ(deliver_to(server.base() + "/hook", NetworkConfig{}).status, Status::Accepted);
    EXPECT_EQ(proxy.tunnels().size(), 1u);
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(LoopbackNetwork, OverridesChooseTheRoutePerPlatform) {
    HttpsServer server([](const ReceivedRequest &request) { return receipt_for(request); });
    TunnelProxy proxy(TunnelProxy::Kind::Socks5, std::nullopt);
    NetworkConfig network = direct();
    network.proxy = "socks5://127.0.0.1:" + std::to_string(proxy.port());
    // The route stays Direct, but the override keyed by the platform name "webhook" sends this
    // delivery through network.proxy.
    network.overrides["webhook"] = Route::Custom;
    EXPECT_EQ(deliver_to(server.base() + "/hook", network).status, Status::Accepted);
    EXPECT_EQ(proxy.tunnels().size(), 1u);

    // An override for another platform leaves the Webhook on Direct, so the tunnel count stays at
    // one.
    network.overrides = {{"ghost", Route::Custom}};
    EXPECT_EQ(deliver_to(server.base() + "/hook", network).status, Status::Accepted);
    EXPECT_EQ(proxy.tunnels().size(), 1u);
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(LoopbackNetwork, UnreachableProxyGivesNoAnswer) {
    int closed_port = 0;
    {
        // The inner scope destroys the proxy, so its port is closed before the delivery tries to
        // use it.
        TunnelProxy gone(TunnelProxy::Kind::HttpConnect, std::nullopt);
        closed_port = gone.port();
    }
    HttpsServer server([](const ReceivedRequest &request) { return receipt_for(request); });
    const auto network = custom("http://127.0.0.1:" + std::to_string(closed_port));
    EXPECT_EQ(deliver_to(server.base() + "/hook", network).status, Status::Unknown);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(LoopbackNetwork, RouteCheckSendsOneHeadWithoutCredentials) {
    HttpsServer server([](const ReceivedRequest &) { return http_answer(403, ""); });
    TempFolder dir;
    // The environment file maps platform names to base URLs and sends devto and x to the loopback
    // server. WordPress and Ghost take their base from the target's endpoint instead.
    write_bytes(dir.path() / "e.json", json{{"devto", server.base()}, {"x", server.base()}}.dump());
    ScopedEnv endpoints("QUORVELLO_PUBLISHER_ENDPOINTS", (dir.path() / "e.json").string());
    const Transport transport = curl_transport();
    struct Case {
        Target target;
        std::string path;
    };
    const Case cases[] = {
        {Target{Platform::DevTo, Mode::Draft, "", "", ""}, "/api/articles"},
        {Target{Platform::X, Mode::Assisted, "", "", ""}, "/"},
        {Target{Platform::WordPress, Mode::Draft, server.base() + "/news/", "", ""},
         "/news/wp-json/wp/v2/posts"},
        {Target{Platform::Ghost, Mode::Draft, server.base(), "", ""}, "/ghost/api/admin/posts/"},
    };
    for (const Case &c : cases) {
        const auto result = check_route(direct(), c.target, transport);
        ASSERT_TRUE(result) << result.error().message;
        // A 403 still counts as reachable, because any answer shows that the route works;
        // authorization_checked stays false because no credentials are sent.
        EXPECT_EQ(*result, json({{"authorization_checked", false},
                                 {"http_status", 403},
                                 {"message", "Platform responded. Account authorization has not "
                                             "been checked."},
                                 {"reachable", true}}));
        const auto last = server.requests().back();
        EXPECT_EQ(last.method, "HEAD");
        EXPECT_EQ(last.target, c.path);
        EXPECT_EQ(last.headers.count("authorization"), 0u);
    }
    // Four checks give four requests, one HEAD each with no retry.
    EXPECT_EQ(server.requests().size(), 4u);
}

TEST_F(LoopbackNetwork, RouteCheckFailures) {
    int closed_port = 0;
    {
        TunnelProxy gone(TunnelProxy::Kind::HttpConnect, std::nullopt);
        closed_port = gone.port();
    }
    TempFolder dir;
    write_bytes(
        dir.path() / "e.json",
        json{{"devto", "https://127.0.0.1:" + std::to_string(closed_port)}, {"medium", "nonsense"}}
            .dump());
    ScopedEnv endpoints("QUORVELLO_PUBLISHER_ENDPOINTS", (dir.path() / "e.json").string());
    const Transport transport = curl_transport();
    // A connection failure is a successful result with reachable false and no http_status, not an
    // error.
    const auto unreachable =
        check_route(direct(), Target{Platform::DevTo, Mode::Draft, "", "", ""}, transport);
    ASSERT_TRUE(unreachable);
    EXPECT_EQ(
        *unreachable,
        json({{"authorization_checked", false},
              {"message", "Connection failed. Check proxy, DNS, TLS and platform availability."},
              {"reachable", false}}));
    struct Case {
        Target target;
        NetworkConfig network;
        PublishError error;
    };
    // The other failures return errors instead. A Medium endpoint that is not a URL, any Webhook
    // target, an http WordPress site, a Ghost endpoint that is not an HTTPS URL, and a proxy
    // scheme other than HTTP, HTTPS or SOCKS5 each give their own code and message.
    const Case cases[] = {
        {Target{Platform::Medium, Mode::Assisted, "", "", ""},
         direct(),
         {ErrorCode::Network, "The platform endpoint is unavailable."}},
        {Target{Platform::Webhook, Mode::Webhook, "https://h.test/", "", ""},
         direct(),
         {ErrorCode::Network, "Test the workflow with a simulation or its own test endpoint."}},
        {Target{Platform::WordPress, Mode::Draft, "http://blog.test", "", ""},
         direct(),
         {ErrorCode::Invalid, "Use an HTTPS site URL without credentials, query or fragment."}},
        {Target{Platform::Ghost, Mode::Draft, "ghost", "", ""},
         direct(),
         {ErrorCode::Invalid, "Enter an HTTPS Webhook endpoint."}},
        {Target{Platform::DevTo, Mode::Draft, "", "", ""},
         custom("ftp://127.0.0.1:1"),
         {ErrorCode::Network,
          "Use an HTTP, HTTPS or SOCKS5 proxy. Enter authentication in the separate fields."}},
    };
    for (const Case &c : cases) {
        const auto result = check_route(c.network, c.target, transport);
        ASSERT_FALSE(result) << c.error.message;
        EXPECT_EQ(result.error(), c.error);
    }
}

} // namespace
} // namespace quorvello::publisher
