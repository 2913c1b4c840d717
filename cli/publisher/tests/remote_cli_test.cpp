/*
 * Runs the publisher command line with --allow-network against one loopback HTTPS server, checking
 * what each remote mode stores and which requests reach the server. The fixture writes an
 * endpoints table that points three platforms at the server and sets SSL_CERT_FILE and
 * QUORVELLO_PUBLISHER_ENDPOINTS for the child processes. It also offers the cli, cli_ok and
 * run_next helpers. Each test submits a job, runs or polls it through the command line, then
 * compares the returned job with the requests the server recorded.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/publisher/tests/process_support.h"
#include "engine/text/base64.h"
#include "publisher/crypto.h"
#include "publisher/tests/loopback.h"
#include "publisher/tests/test_support.h"

namespace quorvello::publisher {
namespace {

using namespace testing;

// The secret the server double is built with; the webhook credential matches it, so signed
// exchanges verify.
const std::string kWebhookSecret = "loopback-signing-secret-0123456789-abcdef";
const std::string kGhostKey = "0123456789abcdef01234567:" + std::string(64, 'c');

/// One loopback server standing in for every platform, reached through the endpoint table and
/// trusted through SSL_CERT_FILE in the command line's inherited environment.
class RemoteCommandLine : public ::testing::Test {
protected:
    RemoteCommandLine() {
        // Members are constructed before this body runs, so the server base and the scratch folder
        // exist when the table is written; only later child runs read the file.
        write_bytes(m_scratch.path() / "endpoints.json", json{{"wechat", m_server.base()},
                                                              {"devto", m_server.base()},
                                                              {"hashnode", m_server.base()}}
                                                             .dump());
    }

    // Every run carries --allow-network and the same data folder, so jobs persist from one call to
    // the next within a test.
    ProcessResult cli(const json &request) {
        return run_cli(
            {"publisher", "--data-dir", (m_scratch.path() / "data").string(), "--allow-network"},
            request.dump(), m_scratch.path());
    }

    json cli_ok(const json &request) {
        const auto result = cli(request);
        EXPECT_EQ(result.exit_code, 0) << result.err;
        // Parsing without exceptions returns a discarded value for empty output, so a failed run
        // does not throw; the expectation above reports the failure.
        return json::parse(result.out, nullptr, false);
    }

    // One credential per platform, so a target of any type in a case finds its own.
    json credentials() const {
        return {{"wordpress", "wp-app-password"}, {"wechat", "wechat-token"},
                {"webhook", kWebhookSecret},      {"ghost", kGhostKey},
                {"devto", "devto-key"},           {"hashnode", "hashnode-token"}};
    }

    // Gives the confirmation, the credentials and a direct network together, so remote delivery is
    // allowed to go ahead.
    json run_next(const std::string &id) {
        return cli_ok({{"op", "run_next"},
                       {"id", id},
                       {"confirmed", true},
                       {"credentials", credentials()},
                       {"network", {{"mode", "direct"}}}});
    }

    TempFolder m_scratch;
    // Every request is answered by platform_double with kWebhookSecret, whatever its path.
    HttpsServer m_server{
        [](const ReceivedRequest &request) { return platform_double(request, kWebhookSecret); }};
    ScopedEnv m_cert{"SSL_CERT_FILE", TestCa::instance().ca_file.string()};
    // Uses m_scratch, which is declared earlier and so is constructed first.
    ScopedEnv m_endpoints{"QUORVELLO_PUBLISHER_ENDPOINTS",
                          (m_scratch.path() / "endpoints.json").string()};
    ScopedEnv m_proxy{"https_proxy", std::nullopt};
};

TEST_F(RemoteCommandLine, RunNextReachesEveryRemoteMode) {
    const std::string base = m_server.base();
    struct Case {
        json target;
        std::string status;
        json remote_id;
        json link;
        std::string path;
    };
    // Each case gives a target, the expected stored status, remote id and link (null where none
    // comes back), and the request path the server must have seen last. Targets with an empty base
    // reach the server through the endpoints table.
    const Case cases[] = {
        {target("wordpress", "draft", base + "/news/", "editor"), "draft_created", "42",
         "https://blog.example.test/?p=42", "/news/wp-json/wp/v2/posts"},
        {target("wechat", "draft", "", "", "thumb-media"), "draft_created", "MEDIA-1", nullptr,
         "/cgi-bin/draft/add?access_token=wechat-token"},
        {target("ghost", "draft", base), "draft_created", "ghost-1",
         "https://ghost.example.test/p/", "/ghost/api/admin/posts/?source=html"},
        {target("ghost", "publish", base), "published", "ghost-1", "https://ghost.example.test/p/",
         "/ghost/api/admin/posts/?source=html"},
        {target("devto", "draft"), "draft_created", "7", "https://dev.example.test/a/7",
         "/api/articles"},
        {target("devto", "publish"), "published", "7", "https://dev.example.test/a/7",
         "/api/articles"},
        {target("hashnode", "draft", "", "abcdefabcdefabcdefabcdef"), "draft_created",
         "0123456789abcdef01234567", "https://hashnode.example.test/post", "/"},
        {target("hashnode", "publish", "", "abcdefabcdefabcdefabcdef"), "published",
         "0123456789abcdef01234567", "https://hashnode.example.test/post", "/"},
        {target("webhook", "webhook", base + "/hook"), "accepted", "wh-1", nullptr, "/hook"},
    };
    // Counts the cases run; after each one the server must have recorded exactly that many
    // requests, so every delivery makes one request.
    int index = 0;
    for (const Case &c : cases) {
        // A fresh job per case, e.g. "remote-0" for the first.
        const std::string id = "remote-" + std::to_string(index++);
        const json submitted = cli_ok(submit_request(id, json::array({c.target})));
        ASSERT_EQ(submitted["submission"]["id"], id) << c.target.dump();
        const json job = run_next(id);
        const json &delivery = job["deliveries"][0];
        EXPECT_EQ(delivery["status"], c.status) << c.target.dump() << delivery.dump();
        EXPECT_EQ(delivery["remote_id"], c.remote_id) << c.target.dump();
        EXPECT_EQ(delivery["link"], c.link) << c.target.dump();
        // The path shows how each target was mapped: the first case appends the REST route to the
        // site path base + "/news/", and the wechat case puts the token from credentials into the
        // query.
        EXPECT_EQ(m_server.requests().back().target, c.path) << c.target.dump();
        EXPECT_EQ(m_server.requests().size(), static_cast<std::size_t>(index));
    }
    // Request 0 comes from the first case; its Basic credential joins the target's user name with
    // the wordpress password from credentials.
    const auto wordpress = m_server.requests()[0];
    EXPECT_EQ(wordpress.headers.at("authorization"),
              "Basic " + text::encode_base64("editor:wp-app-password"));
    // Request 2 comes from the first ghost case.
    EXPECT_EQ(m_server.requests()[2].headers.at("user-agent"), "Quorvello/0.2");
    EXPECT_EQ(m_server.requests()[2].headers.at("authorization").substr(0, 6), "Ghost ");
}

TEST_F(RemoteCommandLine, PollTurnsAnAcceptedWebhookIntoPublished) {
    const std::string endpoint = m_server.base() + "/hook";
    // The result is ignored; the next line confirms that the webhook accepted the delivery.
    cli_ok(submit_request("poll-1", json::array({target("webhook", "webhook", endpoint)})));
    EXPECT_EQ(run_next("poll-1")["deliveries"][0]["status"], "accepted");
    // Polls delivery 0 with the same confirmation, credentials and route as run_next.
    const json job = cli_ok({{"op", "poll"},
                             {"id", "poll-1"},
                             {"index", 0},
                             {"confirmed", true},
                             {"credentials", credentials()},
                             {"network", {{"mode", "direct"}}}});
    EXPECT_EQ(job["deliveries"][0]["status"], "published");
    EXPECT_EQ(job["deliveries"][0]["message"], "Destination reports publication completed.");
    const auto requests = m_server.requests();
    // One request from run_next and one from poll.
    ASSERT_EQ(requests.size(), 2u);
    const json status_event = json::parse(requests[1].body);
    EXPECT_EQ(status_event["event"], "publication.status_requested");
    EXPECT_EQ(status_event["remote_id"], "wh-1");
    // Both exchanges carry the same idempotency key, which ties the poll to the original delivery.
    EXPECT_EQ(requests[0].headers.at("idempotency-key"), requests[1].headers.at("idempotency-key"));
}

TEST_F(RemoteCommandLine, PollWithAWrongSecretKeepsTheDelivery) {
    const std::string endpoint = m_server.base() + "/hook";
    cli_ok(submit_request("poll-2", json::array({target("webhook", "webhook", endpoint)})));
    EXPECT_EQ(run_next("poll-2")["deliveries"][0]["status"], "accepted");
    json wrong = credentials();
    // A per-endpoint secret for this URL that differs from the kWebhookSecret the double uses, so
    // the status answer cannot be verified.
    wrong["webhook_secrets"] = {{endpoint, std::string(32, 'w')}};
    const json job = cli_ok({{"op", "poll"},
                             {"id", "poll-2"},
                             {"index", 0},
                             {"confirmed", true},
                             {"credentials", wrong},
                             {"network", {{"mode", "direct"}}}});
    // The unverified answer changes neither the status nor the remote id; only the message reports
    // it.
    EXPECT_EQ(job["deliveries"][0]["status"], "accepted");
    EXPECT_EQ(job["deliveries"][0]["remote_id"], "wh-1");
    EXPECT_EQ(job["deliveries"][0]["message"],
              "Status could not be verified. Check the destination before retrying.");
}

TEST_F(RemoteCommandLine, RouteCheckThroughTheCommandLine) {
    // A route check needs no credentials and no confirmation; the simulation target still names
    // the platform whose endpoint is probed.
    const json result = cli_ok({{"op", "network_check"},
                                {"network", {{"mode", "direct"}}},
                                {"target", target("devto", "simulation")}});
    ASSERT_TRUE(result.is_object());
    EXPECT_EQ(result["reachable"], true);
    // The double answers the HEAD probe with 405, and that still counts as reachable.
    EXPECT_EQ(result["http_status"], 405);
    EXPECT_EQ(result["authorization_checked"], false);
    EXPECT_EQ(m_server.requests().back().method, "HEAD");
    // A custom SOCKS5 route with a user name but no password; the exit code 1 and the sentence
    // show it is refused as a bad request.
    const auto refused =
        cli({{"op", "network_check"},
             {"network",
              {{"mode", "custom"}, {"proxy", "socks5://127.0.0.1:1"}, {"username", "only-user"}}},
             {"target", target("devto", "simulation")}});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.err, "SOCKS5 authentication needs both username and password.\n");
}

} // namespace
} // namespace quorvello::publisher
