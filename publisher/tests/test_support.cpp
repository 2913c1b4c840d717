/*
 * Helpers that build request JSON for the publisher engine and pass it to handle_request, so a
 * test can state and run a request in one call. target and submit_request nest the targets inside
 * a submission object under op "submit". run_ok and run_error wrap run and record a non-fatal
 * gtest failure when the outcome is the other one.
 */
#include "publisher/tests/test_support.h"

#include <gtest/gtest.h>

namespace quorvello::publisher::testing {

json target(const std::string &platform, const std::string &mode, const std::string &endpoint,
            const std::string &username, const std::string &thumbnail) {
    return json{{"platform", platform},
                {"mode", mode},
                {"endpoint", endpoint},
                {"username", username},
                {"thumbnail", thumbnail}};
}

json submit_request(const std::string &id, const json &targets, const std::string &title,
                    const std::string &markdown) {
    return json{{"op", "submit"},
                {"submission",
                 {{"id", id}, {"title", title}, {"markdown", markdown}, {"targets", targets}}}};
}

json system_network() {
    return json{{"mode", "system"},
                {"proxy", ""},
                {"username", ""},
                {"password", ""},
                {"overrides", json::object()}};
}

std::expected<json, PublishError> run(const std::filesystem::path &dir, const json &request,
                                      NetworkAccess access) {
    return handle_request(dir, request, access);
}

json run_ok(const std::filesystem::path &dir, const json &request) {
    auto result = run(dir, request);
    // EXPECT rather than ASSERT, so the failure is recorded and the test goes on; the request dump
    // is cut to 300 characters to keep failure output short.
    EXPECT_TRUE(result.has_value())
        << (result ? "" : result.error().message) << " for " << request.dump().substr(0, 300);
    // On failure a null json is returned, so the caller still gets a value to inspect.
    return result ? *result : json();
}

std::string run_error(const std::filesystem::path &dir, const json &request, NetworkAccess access) {
    auto result = run(dir, request, access);
    EXPECT_FALSE(result.has_value()) << "unexpected success for " << request.dump().substr(0, 300);
    // Returns an empty string on an unexpected success, after the failure has already been
    // recorded above.
    return result ? std::string() : result.error().message;
}

} // namespace quorvello::publisher::testing
