#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "publisher/engine.h"

namespace quorvello::publisher::testing {

using nlohmann::json;

/// A fresh folder under the system's temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::filesystem::path &path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

std::string read_file(const std::filesystem::path &path);
void write_file(const std::filesystem::path &path, const std::string &bytes);
/// Names of the files in `dir`, sorted.
std::vector<std::string> file_names(const std::filesystem::path &dir);

/// A target object as a request carries it.
json target(const std::string &platform, const std::string &mode, const std::string &endpoint = "",
            const std::string &username = "", const std::string &thumbnail = "");
/// A submit request.
json submit_request(const std::string &id, const json &targets, const std::string &title = "Title",
                    const std::string &markdown = "Body text.");
/// The default network configuration.
json system_network();

/// Runs one request with the network allowed.
std::expected<json, PublishError> run(const std::filesystem::path &dir, const json &request,
                                      NetworkAccess access = NetworkAccess::Allowed);
/// Runs one request that must succeed and returns its result.
json run_ok(const std::filesystem::path &dir, const json &request);
/// Runs one request that must fail and returns its message.
std::string run_error(const std::filesystem::path &dir, const json &request,
                      NetworkAccess access = NetworkAccess::Allowed);

} // namespace quorvello::publisher::testing
