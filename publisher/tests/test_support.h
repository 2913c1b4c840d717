#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/tests/scoped_env.h"
#include "platform/tests/temp_folder.h"
#include "publisher/engine.h"

namespace quorvello::publisher::testing {

using nlohmann::json;

using platform::testing::account_home;
using platform::testing::names_in;
using platform::testing::read_bytes;
using platform::testing::ScopedEnv;
using platform::testing::TempFolder;
using platform::testing::write_bytes;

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
