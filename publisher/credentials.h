#pragma once

#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace quorvello::publisher {

/// Session credentials sent with each run_next and poll. They live only for one request and
/// are never written anywhere.
struct Credentials {
    std::string wordpress;
    std::string wechat;
    std::string webhook;
    /// Signing secret per Webhook endpoint, keyed by the endpoint exactly as entered.
    std::map<std::string, std::string> webhook_secrets;
    std::string ghost;
    std::string devto;
    std::string hashnode;
};

/// Decodes a present `credentials` value: an object whose known fields are strings (and
/// `webhook_secrets` an object of strings). Absent fields are empty; nullopt on any other shape.
std::optional<Credentials> credentials_from_json(const nlohmann::json &value);

} // namespace quorvello::publisher
