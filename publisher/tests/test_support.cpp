#include "publisher/tests/test_support.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

namespace quorvello::publisher::testing {

TempDir::TempDir() {
    std::random_device entropy;
    const auto base = std::filesystem::temp_directory_path();
    for (;;) {
        auto candidate = base / ("quorvello-publisher-test-" + std::to_string(entropy()));
        if (std::filesystem::create_directory(candidate)) {
            m_path = candidate;
            return;
        }
    }
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string read_file(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void write_file(const std::filesystem::path &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::vector<std::string> file_names(const std::filesystem::path &dir) {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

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
    EXPECT_TRUE(result.has_value())
        << (result ? "" : result.error().message) << " for " << request.dump().substr(0, 300);
    return result ? *result : json();
}

std::string run_error(const std::filesystem::path &dir, const json &request, NetworkAccess access) {
    auto result = run(dir, request, access);
    EXPECT_FALSE(result.has_value()) << "unexpected success for " << request.dump().substr(0, 300);
    return result ? std::string() : result.error().message;
}

} // namespace quorvello::publisher::testing
