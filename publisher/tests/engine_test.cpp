/*
 * Drives the publishing engine's request handler through the shared test helpers and checks its
 * JSON contract. It checks which error wins when a request has several problems. It checks that
 * failed decoding and storage-free operations leave the data folder empty, how network settings
 * are validated, and that network_check goes to an injected route service. It also checks
 * prepare's size limit and defaults, and that result encoding refuses bytes that are not valid
 * text. Each test works in a fresh TempFolder and inspects it with names_in afterwards.
 */
#include <gtest/gtest.h>

#include "publisher/tests/test_support.h"

namespace quorvello::publisher {
namespace {

using namespace testing;

// One request expected to fail, with its exact message and code. Access defaults to Allowed, so
// only cases about denied network access set it.
struct ErrorCase {
    const char *name;
    json request;
    const char *message;
    ErrorCode code;
    NetworkAccess access = NetworkAccess::Allowed;
};

// The case order pins the decoding order. op is read first, then the per-operation arguments. For
// run_next and poll, credentials come before index, index before network, and network before
// confirmation. For example, "unknown op wins over arguments" carries a bad credentials value but
// still reports the op.
TEST(PublisherEngine, RequestLevelErrorsInDecodingOrder) {
    const json network = system_network();
    // A missing op, a numeric op and a request that is not an object all give "Choose an
    // operation.". An id of the wrong type is treated as empty and reaches the not-found lookup.
    // 262145 is one byte over 256 KiB (262144).
    const ErrorCase cases[] = {
        {"no op", json::object(), "Choose an operation.", ErrorCode::Invalid},
        {"numeric op", {{"op", 3}}, "Choose an operation.", ErrorCode::Invalid},
        {"request not an object", json::array({"list"}), "Choose an operation.",
         ErrorCode::Invalid},
        {"unknown op",
         {{"op", "publish_all"}},
         "Unknown publishing operation.",
         ErrorCode::Invalid},
        {"unknown op wins over arguments",
         {{"op", "List"}, {"credentials", 5}},
         "Unknown publishing operation.",
         ErrorCode::Invalid},
        {"submit without submission",
         {{"op", "submit"}},
         "Invalid publishing snapshot.",
         ErrorCode::Invalid},
        {"submit with wrong shape",
         {{"op", "submit"}, {"submission", {{"id", "a"}}}},
         "Invalid publishing snapshot.",
         ErrorCode::Invalid},
        {"submit with unknown platform",
         submit_request("a", json::array({target("myspace", "simulation")})),
         "Invalid publishing snapshot.", ErrorCode::Invalid},
        {"run_next credentials before network",
         {{"op", "run_next"}, {"id", "a"}, {"credentials", "secret"}},
         "Invalid session credentials.",
         ErrorCode::Invalid},
        {"run_next credentials field of wrong type",
         {{"op", "run_next"}, {"credentials", {{"webhook", 5}}}, {"network", network}},
         "Invalid session credentials.",
         ErrorCode::Invalid},
        {"run_next secrets map of wrong type",
         {{"op", "run_next"},
          {"credentials", {{"webhook_secrets", {{"https://h/", 1}}}}},
          {"network", network}},
         "Invalid session credentials.",
         ErrorCode::Invalid},
        {"run_next without network",
         {{"op", "run_next"}, {"id", "a"}},
         "Invalid network configuration.",
         ErrorCode::Network},
        {"run_next network of wrong shape",
         {{"op", "run_next"}, {"network", {{"mode", "vpn"}}}},
         "Invalid network configuration.",
         ErrorCode::Network},
        {"poll credentials first",
         {{"op", "poll"}, {"credentials", json::array()}},
         "Invalid session credentials.",
         ErrorCode::Invalid},
        {"poll without index",
         {{"op", "poll"}, {"id", "a"}, {"network", network}},
         "Choose a delivery.",
         ErrorCode::Invalid},
        {"poll with negative index",
         {{"op", "poll"}, {"index", -1}, {"network", network}},
         "Choose a delivery.",
         ErrorCode::Invalid},
        {"poll with text index",
         {{"op", "poll"}, {"index", "0"}, {"network", network}},
         "Choose a delivery.",
         ErrorCode::Invalid},
        {"poll index before network",
         {{"op", "poll"}, {"index", 1.5}},
         "Choose a delivery.",
         ErrorCode::Invalid},
        {"poll network before confirmation",
         {{"op", "poll"}, {"index", 0}},
         "Invalid network configuration.",
         ErrorCode::Network},
        {"poll unconfirmed",
         {{"op", "poll"}, {"index", 0}, {"network", network}},
         "Confirm the remote status check.",
         ErrorCode::Confirmation},
        {"poll confirmed without network access",
         {{"op", "poll"}, {"index", 0}, {"network", network}, {"confirmed", true}},
         "Confirm the remote status check.",
         ErrorCode::Confirmation,
         NetworkAccess::Denied},
        {"prepare too large",
         {{"op", "prepare"}, {"markdown", std::string(262145, 'a')}},
         "Content exceeds 256 KiB.",
         ErrorCode::Limit},
        {"network_check without network access",
         {{"op", "network_check"}, {"network", 5}},
         "Network checks are available only in desktop or the explicit native CLI.",
         ErrorCode::Confirmation,
         NetworkAccess::Denied},
        {"network_check network first",
         {{"op", "network_check"}},
         "Invalid network configuration.",
         ErrorCode::Network},
        {"network_check without target",
         {{"op", "network_check"}, {"network", network}},
         "Choose a platform to check.",
         ErrorCode::Invalid},
        {"network_check of a webhook",
         {{"op", "network_check"}, {"network", network}, {"target", target("webhook", "webhook")}},
         "Test the workflow with a simulation or its own test endpoint.",
         ErrorCode::Network},
        {"cancel of missing job",
         {{"op", "cancel"}, {"id", "nope"}},
         "Publishing job was not found.",
         ErrorCode::NotFound},
        {"id of wrong type counts as empty",
         {{"op", "archive"}, {"id", 7}},
         "Publishing job was not found.",
         ErrorCode::NotFound},
    };
    // Each case gets a fresh folder so that a file left by one case cannot change the next.
    for (const auto &c : cases) {
        TempFolder dir;
        auto result = run(dir.path(), c.request, c.access);
        // ASSERT stops the case before error() would be read from a success.
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error().message, c.message) << c.name;
        EXPECT_EQ(result.error().code, c.code) << c.name;
    }
}

// Requests that fail during decoding, whether on network, snapshot or op, must create no file in
// the data folder, not even a lock.
TEST(PublisherEngine, FailedDecodingWritesNothing) {
    TempFolder dir;
    run_error(dir.path(), {{"op", "run_next"}, {"id", "a"}});
    run_error(dir.path(), {{"op", "submit"}});
    run_error(dir.path(), {{"op", "nope"}});
    EXPECT_TRUE(names_in(dir.path()).empty());
}

// capabilities is answered without touching storage, so the folder stays empty; the version number
// is pinned at 6.
TEST(PublisherEngine, CapabilitiesAndPrepareTakeNoLock) {
    TempFolder dir;
    const json capabilities = run_ok(dir.path(), {{"op", "capabilities"}});
    EXPECT_EQ(capabilities["version"], 6);
    EXPECT_TRUE(names_in(dir.path()).empty());
}

// Network settings are checked through run_next on an id with no job. A valid configuration gets
// past decoding and ends at "Publishing job was not found.". An invalid one stops earlier with a
// Network error, so the message shows which side of validation a case fell on.
TEST(PublisherEngine, NetworkValidation) {
    struct Case {
        const char *name;
        json network;
        const char *message; // nullptr when valid
    };
    const char *kScheme =
        "Use an HTTP, HTTPS or SOCKS5 proxy. Enter authentication in the separate fields.";
    // The proxy address is checked only when some route uses it: garbage passes in system mode,
    // but a custom override on direct mode makes it checked. Length limits are per field: a
    // password of 255 characters passes and 256 fails, and a proxy of 2049 is refused. A custom
    // proxy may end in a bare slash but may carry no path or embedded credentials. SOCKS5 needs
    // both username and password, or neither.
    const Case cases[] = {
        {"defaults", json::object(), nullptr},
        {"system with garbage proxy", {{"mode", "system"}, {"proxy", "::garbage::"}}, nullptr},
        {"direct with custom override and bad proxy",
         {{"mode", "direct"}, {"proxy", "nonsense"}, {"overrides", {{"webhook", "custom"}}}},
         "Enter a valid custom proxy address."},
        {"unknown override",
         {{"overrides", {{"myspace", "direct"}}}},
         "Choose a supported platform routing override."},
        {"override of x", {{"overrides", {{"x", "direct"}}}}, nullptr},
        {"proxy too long", {{"proxy", std::string(2049, 'p')}}, "Proxy settings are too long."},
        {"password of 255", {{"password", std::string(255, 'p')}}, nullptr},
        {"password of 256", {{"password", std::string(256, 'p')}}, "Proxy settings are too long."},
        {"username of 256", {{"username", std::string(256, 'u')}}, "Proxy settings are too long."},
        {"custom http proxy", {{"mode", "custom"}, {"proxy", "http://127.0.0.1:5670"}}, nullptr},
        {"custom ftp proxy", {{"mode", "custom"}, {"proxy", "ftp://proxy:21"}}, kScheme},
        {"custom proxy with path", {{"mode", "custom"}, {"proxy", "http://proxy:80/x"}}, kScheme},
        {"custom proxy with slash", {{"mode", "custom"}, {"proxy", "http://proxy:80/"}}, nullptr},
        {"custom proxy with credentials",
         {{"mode", "custom"}, {"proxy", "http://u:p@proxy:80"}},
         kScheme},
        {"socks5 user without password",
         {{"mode", "custom"}, {"proxy", "socks5://proxy:1080"}, {"username", "u"}},
         "SOCKS5 authentication needs both username and password."},
        {"socks5 without authentication",
         {{"mode", "custom"}, {"proxy", "socks5h://proxy:1080"}},
         nullptr},
    };
    // Every case fails, since the job never exists; only the message tells valid from invalid
    // settings.
    for (const auto &c : cases) {
        TempFolder dir;
        auto result = run(dir.path(), {{"op", "run_next"}, {"id", "none"}, {"network", c.network}});
        ASSERT_FALSE(result) << c.name;
        if (c.message == nullptr) {
            EXPECT_EQ(result.error().message, "Publishing job was not found.") << c.name;
        } else {
            EXPECT_EQ(result.error().message, c.message) << c.name;
            EXPECT_EQ(result.error().code, ErrorCode::Network) << c.name;
        }
    }
}

// check_route is replaced by a lambda that also asserts what the engine passes it: the direct mode
// from the request and the ghost target. Its reachable field shows up in the handler's result.
TEST(PublisherEngine, NetworkCheckUsesTheRouteService) {
    TempFolder dir;
    RemoteServices services;
    services.check_route = [](const NetworkConfig &network, const Target &checked) {
        EXPECT_EQ(network.mode, Route::Direct);
        EXPECT_EQ(checked.platform, Platform::Ghost);
        return std::expected<json, PublishError>(json{{"reachable", true}});
    };
    const json request = {{"op", "network_check"},
                          {"network", {{"mode", "direct"}}},
                          {"target", target("ghost", "simulation", "https://ghost.org/")}};
    auto result = handle_request(dir.path(), request, NetworkAccess::Allowed,
                                 platform::system_file_steps(), services);
    ASSERT_TRUE(result);
    EXPECT_EQ((*result)["reachable"], true);
    // Without a route service the check cannot be made.
    const auto unavailable = handle_request(dir.path(), request, NetworkAccess::Allowed,
                                            platform::system_file_steps(), RemoteServices{});
    ASSERT_FALSE(unavailable);
    EXPECT_EQ(unavailable.error().message, "Could not initialize network routing.");
    // Neither the successful nor the failed check leaves a file behind.
    EXPECT_TRUE(names_in(dir.path()).empty());
}

// A missing markdown and a non-string one both become an empty string. Exactly 262144 bytes (256
// KiB) is accepted and returned whole; one byte more fails in the error table above.
TEST(PublisherEngine, PrepareSizeLimitAndDefaults) {
    TempFolder dir;
    EXPECT_EQ(run_ok(dir.path(), {{"op", "prepare"}}), json::parse(R"({"html":"","markdown":""})"));
    EXPECT_EQ(run_ok(dir.path(), {{"op", "prepare"}, {"markdown", 12}})["markdown"], "");
    const std::string exact(262144, 'a');
    const json prepared = run_ok(dir.path(), {{"op", "prepare"}, {"markdown", exact}});
    EXPECT_TRUE(prepared["markdown"] == exact);
    EXPECT_TRUE(names_in(dir.path()).empty());
}

TEST(PublisherEngine, EncodingRefusesInvalidText) {
    // Keys come out sorted with no spaces: the input {b, a} encodes as a then b.
    EXPECT_EQ(encode_result(json{{"b", 1}, {"a", "x"}}).value(), R"({"a":"x","b":1})");
    // Bytes that are not valid text make encoding fail with an error instead of producing output.
    auto bad = encode_result(json{{"text", std::string("\xff\xfe")}});
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message, "Could not encode publishing result.");
}

} // namespace
} // namespace quorvello::publisher
