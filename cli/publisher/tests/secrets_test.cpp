/*
 * Drives one job through every operation with credentials and a proxy password that each carry a
 * recognisable marker. It then checks that none of those secrets appears in any run's standard
 * output or error, or in any file left in the data directory. The loopback receiver refuses
 * signatures and one platform route answers 401, so failure paths are covered as well as
 * successes.
 */
#include <gtest/gtest.h>

#include "cli/publisher/tests/process_support.h"
#include "publisher/tests/loopback.h"
#include "publisher/tests/test_support.h"

namespace quorvello::publisher {
namespace {

using namespace testing;

// Secrets of every kind a request may carry, each unmistakable in a file.
const std::vector<std::string> kSecrets = {
    "wp-app-password-SECRET-0001",
    "wechat-token-SECRET-0002",
    "webhook-signing-secret-SECRET-0003-aaaaaaaaaaaa",
    "per-endpoint-secret-SECRET-0004-bbbbbbbbbbbbbbbb",
    "0123456789abcdef01234567:SECRET5",
    "devto-key-SECRET-0006",
    "hashnode-token-SECRET-0007",
    "proxy-password-SECRET-0008",
};

// Fills every credential slot, including a per-endpoint webhook secret keyed by the receiver URL
// base + "/in".
json secret_credentials(const std::string &base) {
    return {{"wordpress", kSecrets[0]}, {"wechat", kSecrets[1]},
            {"webhook", kSecrets[2]},   {"webhook_secrets", {{base + "/in", kSecrets[3]}}},
            {"ghost", kSecrets[4]},     {"devto", kSecrets[5]},
            {"hashnode", kSecrets[6]}};
}

// Puts the proxy password into the network settings of each remote request.
json secret_network() {
    return {{"mode", "direct"}, {"username", "proxy-user"}, {"password", kSecrets[7]}};
}

// Builds 16 requests in this order: capabilities, prepare, submit, six run_next, then poll, retry,
// cancel, reviewed, network_check, list and archive.
std::vector<json> every_operation(const std::string &base) {
    const json targets = json::array(
        {target("webhook", "webhook", base + "/in"), target("wordpress", "draft", base, "me"),
         target("devto", "publish"), target("x", "simulation"), target("zhihu", "assisted")});
    std::vector<json> requests = {{{"op", "capabilities"}},
                                  {{"op", "prepare"}, {"markdown", "Body"}},
                                  submit_request("secret-job", targets)};
    // Six run_next calls, one more than the job has targets.
    for (int i = 0; i < 6; ++i) {
        requests.push_back({{"op", "run_next"},
                            {"id", "secret-job"},
                            {"confirmed", true},
                            {"credentials", secret_credentials(base)},
                            {"network", secret_network()}});
    }
    requests.push_back({{"op", "poll"},
                        {"id", "secret-job"},
                        {"index", 0},
                        {"confirmed", true},
                        {"credentials", secret_credentials(base)},
                        {"network", secret_network()}});
    requests.push_back({{"op", "retry"}, {"id", "secret-job"}, {"index", 0}});
    requests.push_back({{"op", "cancel"}, {"id", "secret-job"}});
    requests.push_back({{"op", "reviewed"}, {"id", "secret-job"}, {"index", 3}});
    requests.push_back({{"op", "network_check"},
                        {"network", secret_network()},
                        {"target", target("ghost", "simulation", base)}});
    requests.push_back({{"op", "list"}});
    requests.push_back({{"op", "archive"}, {"id", "secret-job"}});
    return requests;
}

// A plain substring search for each secret; a failure names the secret and where it appeared.
void expect_no_secret(const std::string &where, const std::string &text) {
    for (const auto &secret : kSecrets) {
        EXPECT_EQ(text.find(secret), std::string::npos) << secret << " found in " << where;
    }
}

TEST(PublisherSecrets, NeverReachTheDataDirectoryOrTheOutput) {
    TempFolder scratch;
    // Every remote exchange goes to a loopback receiver that refuses the signature (its own
    // secret differs), then to platform answers that reject the request: error paths included.
    HttpsServer server([](const ReceivedRequest &request) {
        // Only this route answers 401; endpoints.json points devto at this server.
        if (request.target == "/api/articles") {
            return http_answer(401, R"({"error":"unauthorized"})");
        }
        return platform_double(request, "receiver-secret-that-does-not-match-0000");
    });
    write_bytes(scratch.path() / "endpoints.json", json{{"devto", server.base()}}.dump());
    ScopedEnv cert("SSL_CERT_FILE", TestCa::instance().ca_file.string());
    ScopedEnv endpoints("QUORVELLO_PUBLISHER_ENDPOINTS",
                        (scratch.path() / "endpoints.json").string());
    const auto data = scratch.path() / "data";
    // Counts runs that exit 0; the threshold below ensures the operations really ran rather than
    // all being refused early.
    int succeeded = 0;
    for (const auto &request : every_operation(server.base())) {
        const auto result = run_cli({"--data-dir", data.string(), "--allow-network"},
                                    request.dump(), scratch.path());
        succeeded += result.exit_code == 0 ? 1 : 0;
        expect_no_secret("stdout of " + request["op"].get<std::string>(), result.out);
        expect_no_secret("stderr of " + request["op"].get<std::string>(), result.err);
    }
    // At least 10 of the 16 runs must succeed.
    EXPECT_GE(succeeded, 10);
    std::size_t files = 0;
    // Walks every regular file under the data folder, at any depth.
    for (const auto &entry : std::filesystem::recursive_directory_iterator(data)) {
        if (entry.is_regular_file()) {
            ++files;
            expect_no_secret(entry.path().string(), read_bytes(entry.path()));
        }
    }
    // At least two files, so the scan really found saved state.
    EXPECT_GE(files, 2u);
    // The receiver saw the deliveries (so the secrets were really used) and the route check.
    EXPECT_GE(server.requests().size(), 4u);
}

} // namespace
} // namespace quorvello::publisher
