/*
 * Checks validate_submission against one table of submissions and the exact message each must
 * produce. Helpers build a Target and a Submission with a fixed id, title and Markdown, so each
 * row changes only what it tests. message_of turns the result into an empty string on success or
 * the error message, and checks that each failure carries ErrorCode::Invalid. Rows with two faults
 * pin the order of checks: uniqueness before length limits, and the first failing target deciding
 * the message.
 */
#include <gtest/gtest.h>

#include "publisher/validation.h"

namespace quorvello::publisher {
namespace {

// Expected message for a valid submission; message_of returns it on success.
constexpr const char *kOk = "";
constexpr const char *kTitleAndContent =
    "Use a title up to 120 characters and content up to 256 KiB.";
constexpr const char *kWebhookShape =
    "Use an HTTPS Webhook URL without credentials, query or fragment.";
// Twenty-four lowercase hexadecimal characters, the shape the Hashnode rows accept.
constexpr const char *kHashnodeId = "0123456789abcdef01234567";

// Arguments follow the Target member order used by the brace initialiser: platform, mode,
// endpoint, username, thumbnail. Unused settings stay empty.
Target make(Platform platform, Mode mode, std::string endpoint = "", std::string username = "",
            std::string thumbnail = "") {
    return Target{platform, mode, std::move(endpoint), std::move(username), std::move(thumbnail)};
}

// The fixed id, title and Markdown pass on their own, as the "plain" row shows, so these rows fail
// only through their targets.
Submission with_targets(std::vector<Target> targets) {
    return Submission{"req-1", "A title", "Some *Markdown*.", std::move(targets)};
}

std::string repeat(const std::string &unit, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        out += unit;
    }
    return out;
}

std::string message_of(const Submission &submission) {
    auto result = validate_submission(submission);
    if (result) {
        return kOk;
    }
    // Each rejection must carry ErrorCode::Invalid. A different code is recorded as a failure, but
    // the message is still returned for comparison.
    EXPECT_EQ(result.error().code, ErrorCode::Invalid);
    return result.error().message;
}

// name labels the row in failure output; expected is kOk or the exact message.
struct Case {
    const char *name;
    Submission submission;
    std::string expected;
};

std::vector<Case> submission_cases() {
    // The base is one X target in Simulation, which validates cleanly. with_field copies it and
    // applies a single edit.
    const auto simple = std::vector<Target>{make(Platform::X, Mode::Simulation)};
    auto with_field = [&](auto change) {
        Submission s = with_targets(simple);
        change(s);
        return s;
    };
    std::vector<Target> thirty_two;
    std::vector<Target> thirty_three;
    // Endpoints differ by index, so the 33-target row fails on count rather than on duplicate
    // Webhook endpoints. The first 32 also form the 32-target row.
    for (int i = 0; i < 33; ++i) {
        auto t =
            make(Platform::Webhook, Mode::Simulation, "https://hooks.example/" + std::to_string(i));
        if (i < 32) {
            thirty_two.push_back(t);
        }
        thirty_three.push_back(t);
    }
    // Limits the rows show: an ID of 1 to 80 letters, digits or hyphens, where 81 or an underscore
    // fails. The title is counted in characters: 120 multi-byte characters pass and 121 fail, so
    // the count is not in bytes. Markdown passes at 262144 bytes (256 × 1024) and fails at 262145.
    // One to 32 targets are allowed. An endpoint of 1025 characters fails, as does a username or
    // thumbnail of 201. A title or Markdown of only whitespace, including ideographic space,
    // fails.
    return {
        {"plain", with_targets(simple), kOk},
        {"empty id", with_field([](Submission &s) { s.id = ""; }),
         "Use a request ID of up to 80 letters, digits or hyphens."},
        {"id with underscore", with_field([](Submission &s) { s.id = "a_b"; }),
         "Use a request ID of up to 80 letters, digits or hyphens."},
        {"id of 80", with_field([](Submission &s) { s.id = std::string(80, 'a'); }), kOk},
        {"id of 81", with_field([](Submission &s) { s.id = std::string(81, 'a'); }),
         "Use a request ID of up to 80 letters, digits or hyphens."},
        {"title of spaces", with_field([](Submission &s) { s.title = "   "; }), kTitleAndContent},
        {"title of ideographic space", with_field([](Submission &s) { s.title = "\u3000\t"; }),
         kTitleAndContent},
        {"title of 120 multi-byte",
         with_field([](Submission &s) { s.title = repeat("\u6f22", 120); }), kOk},
        {"title of 121 multi-byte",
         with_field([](Submission &s) { s.title = repeat("\u00e9", 121); }), kTitleAndContent},
        {"blank markdown", with_field([](Submission &s) { s.markdown = "\n\n  "; }),
         kTitleAndContent},
        {"markdown of 256 KiB",
         with_field([](Submission &s) { s.markdown = std::string(262144, 'x'); }), kOk},
        {"markdown over 256 KiB",
         with_field([](Submission &s) { s.markdown = std::string(262145, 'x'); }),
         kTitleAndContent},
        {"no targets", with_targets({}), "Choose one to 32 destinations."},
        {"32 targets", with_targets(thirty_two), kOk},
        {"33 targets", with_targets(thirty_three), "Choose one to 32 destinations."},
        {"platform twice",
         with_targets({make(Platform::X, Mode::Simulation), make(Platform::X, Mode::Assisted)}),
         "Choose each platform once."},
        {"webhook host case differs",
         with_targets({make(Platform::Webhook, Mode::Webhook, "https://Hooks.Example/in"),
                       make(Platform::Webhook, Mode::Webhook, "https://hooks.example/in")}),
         "Choose each Webhook endpoint once."},
        {"webhook default port",
         with_targets({make(Platform::Webhook, Mode::Webhook, "https://hooks.example:443/in"),
                       make(Platform::Webhook, Mode::Webhook, "https://hooks.example/in")}),
         "Choose each Webhook endpoint once."},
        {"two empty webhook endpoints",
         with_targets({make(Platform::Webhook, Mode::Simulation),
                       make(Platform::Webhook, Mode::Simulation)}),
         "Choose each Webhook endpoint once."},
        {"different webhooks",
         with_targets({make(Platform::Webhook, Mode::Simulation),
                       make(Platform::Webhook, Mode::Webhook, "https://hooks.example/in")}),
         kOk},
        {"endpoint too long",
         with_targets({make(Platform::Ghost, Mode::Simulation, std::string(1025, 'e'))}),
         "Connection settings are too long."},
        {"username too long",
         with_targets({make(Platform::WordPress, Mode::Simulation, "", std::string(201, 'u'))}),
         "Connection settings are too long."},
        {"thumbnail too long",
         with_targets({make(Platform::WeChat, Mode::Simulation, "", "", std::string(201, 't'))}),
         "Connection settings are too long."},
        {"uniqueness before lengths",
         with_targets({make(Platform::X, Mode::Simulation),
                       make(Platform::X, Mode::Simulation, std::string(1025, 'e'))}),
         "Choose each platform once."},
        {"wordpress publish", with_targets({make(Platform::WordPress, Mode::Publish)}),
         "This destination does not support that delivery mode."},
        {"medium draft", with_targets({make(Platform::Medium, Mode::Draft)}),
         "This destination does not support that delivery mode."},
        {"webhook assisted", with_targets({make(Platform::Webhook, Mode::Assisted)}),
         "This destination does not support that delivery mode."},
        {"webhook with username",
         with_targets({make(Platform::Webhook, Mode::Webhook, "https://h.example/", "me")}),
         "Webhook destinations use only an endpoint and a session signing secret."},
        {"webhook mode without endpoint", with_targets({make(Platform::Webhook, Mode::Webhook)}),
         "Enter an HTTPS Webhook endpoint."},
        {"webhook over http",
         with_targets({make(Platform::Webhook, Mode::Webhook, "http://h.example/in")}),
         kWebhookShape},
        {"webhook simulation with garbage endpoint",
         with_targets({make(Platform::Webhook, Mode::Simulation, "garbage")}),
         "Enter an HTTPS Webhook endpoint."},
        {"ghost draft over http",
         with_targets({make(Platform::Ghost, Mode::Draft, "http://blog.example")}), kWebhookShape},
        {"ghost publish without site", with_targets({make(Platform::Ghost, Mode::Publish)}),
         "Enter an HTTPS Webhook endpoint."},
        {"ghost assisted without site", with_targets({make(Platform::Ghost, Mode::Assisted)}), kOk},
        {"devto with endpoint",
         with_targets({make(Platform::DevTo, Mode::Publish, "https://dev.example")}),
         "DEV Community uses its official API endpoint."},
        {"devto draft", with_targets({make(Platform::DevTo, Mode::Draft)}), kOk},
        {"hashnode short id", with_targets({make(Platform::Hashnode, Mode::Draft, "", "abc")}),
         "Enter a 24-character Hashnode publication ID."},
        {"hashnode non-hex id",
         with_targets({make(Platform::Hashnode, Mode::Draft, "", "0123456789abcdef0123456g")}),
         "Enter a 24-character Hashnode publication ID."},
        {"hashnode with endpoint",
         with_targets({make(Platform::Hashnode, Mode::Publish, "https://h.example", kHashnodeId)}),
         "Hashnode uses its official API endpoint."},
        {"hashnode publish",
         with_targets({make(Platform::Hashnode, Mode::Publish, "", kHashnodeId)}), kOk},
        {"hashnode assisted without id", with_targets({make(Platform::Hashnode, Mode::Assisted)}),
         kOk},
        {"wordpress simulation without site",
         with_targets({make(Platform::WordPress, Mode::Simulation)}), kOk},
        {"wordpress draft without site", with_targets({make(Platform::WordPress, Mode::Draft)}),
         "Enter an HTTPS WordPress site URL."},
        {"wordpress draft with query",
         with_targets({make(Platform::WordPress, Mode::Draft, "https://blog.example/?p=1")}),
         "Use an HTTPS site URL without credentials, query or fragment."},
        {"wordpress draft",
         with_targets({make(Platform::WordPress, Mode::Draft, "https://blog.example/news/", "me")}),
         kOk},
        {"wechat draft with blank thumbnail",
         with_targets({make(Platform::WeChat, Mode::Draft, "", "", "  ")}),
         "WeChat drafts require an uploaded thumbnail media ID."},
        {"wechat draft", with_targets({make(Platform::WeChat, Mode::Draft, "", "", "media-1")}),
         kOk},
        {"first failing target wins",
         with_targets(
             {make(Platform::Zhihu, Mode::Draft), make(Platform::DevTo, Mode::Draft, "x")}),
         "This destination does not support that delivery mode."},
    };
}

// Webhook endpoints are compared after normalisation, so host case or an explicit 443 makes a
// duplicate. Two empty endpoints also clash, while an empty and a filled one do not. Simulation
// still rejects a malformed Webhook endpoint. WordPress needs a site for Draft but not for
// Simulation. Ghost and Hashnode accept Assisted without a site or ID. DEV Community and Hashnode
// refuse any endpoint.
TEST(PublisherValidation, SubmissionCasesInOrder) {
    for (const auto &c : submission_cases()) {
        // EXPECT lets the loop continue, so every mismatched row is reported by name in one run.
        EXPECT_EQ(message_of(c.submission), c.expected) << c.name;
    }
}

} // namespace
} // namespace quorvello::publisher
