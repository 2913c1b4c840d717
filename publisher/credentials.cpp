/*
 * Decodes the per-request credentials object into Credentials, rejecting the whole value when any
 * known field has the wrong type.
 */
#include "publisher/credentials.h"

#include <array>
#include <utility>

namespace quorvello::publisher {

std::optional<Credentials> credentials_from_json(const nlohmann::json &value) {
    if (!value.is_object()) {
        return std::nullopt;
    }
    Credentials credentials;
    // Each JSON key is paired with the member it fills, so one loop handles all six string fields.
    // Other keys, apart from webhook_secrets, are ignored.
    const std::array<std::pair<const char *, std::string *>, 6> fields = {{
        {"wordpress", &credentials.wordpress},
        {"wechat", &credentials.wechat},
        {"webhook", &credentials.webhook},
        {"ghost", &credentials.ghost},
        {"devto", &credentials.devto},
        {"hashnode", &credentials.hashnode},
    }};
    for (const auto &[key, out] : fields) {
        auto it = value.find(key);
        if (it == value.end()) {
            continue;
        }
        // A single non-string field discards every field already read: the result is nullopt, not
        // a partial set.
        if (!it->is_string()) {
            return std::nullopt;
        }
        *out = it->get<std::string>();
    }
    if (auto secrets = value.find("webhook_secrets"); secrets != value.end()) {
        if (!secrets->is_object()) {
            return std::nullopt;
        }
        // Each endpoint key is kept exactly as it appears in the JSON, with no trimming or case
        // change.
        for (const auto &[endpoint, secret] : secrets->items()) {
            if (!secret.is_string()) {
                return std::nullopt;
            }
            credentials.webhook_secrets.emplace(endpoint, secret.get<std::string>());
        }
    }
    return credentials;
}

} // namespace quorvello::publisher
