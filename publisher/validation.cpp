/*
 * Checks a Submission before any delivery: validate_submission tests the request ID, title,
 * markdown and target count, then runs check_target on each target in order and returns the first
 * error as an Invalid PublishError. check_target applies its rules in a fixed sequence (uniqueness
 * against earlier targets, field lengths, mode support, Webhook shape, remote API fields,
 * WordPress site URL, WeChat thumbnail), so the first failing rule decides the message. URL rules
 * come from url.h, and Webhook uniqueness compares endpoints in their normalised form.
 */
#include "publisher/validation.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engine/text/hex.h"
#include "engine/text/utf16.h"
#include "publisher/capabilities.h"
#include "publisher/text.h"
#include "publisher/url.h"

namespace quorvello::publisher {
namespace {

using Check = std::expected<void, PublishError>;

std::unexpected<PublishError> invalid(std::string message) {
    return std::unexpected(PublishError{ErrorCode::Invalid, std::move(message)});
}

constexpr const char *kTitleAndContent =
    "Use a title up to 120 characters and content up to 256 KiB.";

// Accepts 1 to 80 ASCII letters, digits or hyphens; any other byte, including non-ASCII, fails.
bool is_request_id(const std::string &id) {
    if (id.empty() || id.size() > 80) {
        return false;
    }
    for (char c : id) {
        const bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        if (!ok) {
            return false;
        }
    }
    return true;
}

bool is_hex_digits(const std::string &value, std::size_t length) {
    return value.size() == length && std::all_of(value.begin(), value.end(), text::is_hex_digit);
}

/// The normalised form of a Webhook endpoint, or nullopt when it does not parse; two
/// unparsable endpoints count as the same one.
std::optional<std::string> webhook_identity(const std::string &endpoint) {
    auto url = parse_absolute_url(endpoint);
    if (!url) {
        return std::nullopt;
    }
    return url->normalised;
}

Check check_unique(const std::vector<Target> &targets, std::size_t index) {
    const Target &target = targets[index];
    if (target.platform == Platform::Webhook) {
        const auto identity = webhook_identity(target.endpoint);
        for (std::size_t i = 0; i < index; ++i) {
            if (targets[i].platform == Platform::Webhook &&
                webhook_identity(targets[i].endpoint) == identity) {
                return invalid("Choose each Webhook endpoint once.");
            }
        }
        return {};
    }
    // Every other platform may appear at most once, whatever its mode or endpoint.
    for (std::size_t i = 0; i < index; ++i) {
        if (targets[i].platform == target.platform) {
            return invalid("Choose each platform once.");
        }
    }
    return {};
}

Check check_https(const std::string &endpoint) {
    if (auto url = https_url_rule(endpoint); !url) {
        return invalid(url.error());
    }
    return {};
}

Check check_webhook(const Target &target) {
    if (!target.username.empty() || !target.thumbnail.empty()) {
        return invalid("Webhook destinations use only an endpoint and a session signing secret.");
    }
    // In other modes an empty endpoint passes, but any endpoint given must still meet the HTTPS
    // rule.
    if (target.mode == Mode::Webhook || !target.endpoint.empty()) {
        return check_https(target.endpoint);
    }
    return {};
}

Check check_remote_article_api(const Target &target) {
    switch (target.platform) {
    // Ghost publish and draft targets need an endpoint under the same HTTPS rule as Webhooks.
    case Platform::Ghost:
        return check_https(target.endpoint);
    case Platform::DevTo:
        if (!target.endpoint.empty()) {
            return invalid("DEV Community uses its official API endpoint.");
        }
        return {};
    case Platform::Hashnode:
        // The username field holds the publication ID here: exactly 24 characters, each passing
        // text::is_hex_digit.
        if (!is_hex_digits(target.username, 24)) {
            return invalid("Enter a 24-character Hashnode publication ID.");
        }
        if (!target.endpoint.empty()) {
            return invalid("Hashnode uses its official API endpoint.");
        }
        return {};
    default:
        return {};
    }
}

Check check_target(const std::vector<Target> &targets, std::size_t index) {
    const Target &target = targets[index];
    // Uniqueness runs first, so a duplicate is reported even when its endpoint is also too long or
    // malformed.
    if (auto unique = check_unique(targets, index); !unique) {
        return unique;
    }
    // Byte lengths, checked before any URL parsing or mode rules.
    if (target.endpoint.size() > 1024 || target.username.size() > 200 ||
        target.thumbnail.size() > 200) {
        return invalid("Connection settings are too long.");
    }
    if (!mode_supported(target.platform, target.mode)) {
        return invalid("This destination does not support that delivery mode.");
    }
    if (target.platform == Platform::Webhook) {
        if (auto webhook = check_webhook(target); !webhook) {
            return webhook;
        }
    }
    if (target.mode == Mode::Publish || target.mode == Mode::Draft) {
        if (auto remote = check_remote_article_api(target); !remote) {
            return remote;
        }
    }
    if (target.platform == Platform::WordPress && target.mode == Mode::Draft) {
        if (auto site = wordpress_site_rule(target.endpoint); !site) {
            return invalid(site.error());
        }
    }
    // is_blank treats a thumbnail of only Unicode white space as missing.
    if (target.platform == Platform::WeChat && target.mode == Mode::Draft &&
        is_blank(target.thumbnail)) {
        return invalid("WeChat drafts require an uploaded thumbnail media ID.");
    }
    return {};
}

} // namespace

std::expected<void, PublishError> validate_submission(const Submission &submission) {
    if (!is_request_id(submission.id)) {
        return invalid("Use a request ID of up to 80 letters, digits or hyphens.");
    }
    // The title limit counts code points via text::code_point_count, so a 120-character non-ASCII
    // title passes though it takes more bytes; markdown below is limited in bytes.
    if (is_blank(submission.title) || text::code_point_count(submission.title) > 120) {
        return invalid(kTitleAndContent);
    }
    if (is_blank(submission.markdown) || submission.markdown.size() > kMaxMarkdownBytes) {
        return invalid(kTitleAndContent);
    }
    if (submission.targets.empty() || submission.targets.size() > kMaxTargets) {
        return invalid("Choose one to 32 destinations.");
    }
    // Each target is checked against those before it, and the first failure ends validation.
    for (std::size_t index = 0; index < submission.targets.size(); ++index) {
        if (auto checked = check_target(submission.targets, index); !checked) {
            return checked;
        }
    }
    return {};
}

} // namespace quorvello::publisher
