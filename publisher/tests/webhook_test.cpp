/*
 * Exercises the Webhook delivery path against a RecordingTransport. Each test builds a Job with
 * job_with, runs deliver_webhook or request_webhook_status inside with_context, then inspects the
 * recorded requests and the returned Delivery. The helpers fix the shared inputs: one Webhook
 * target at kEndpoint, a general secret of n 's' bytes, a fixed clock, and receipts that start
 * from version 1 and the short idempotency key. The cases pin the secret bounds, both idempotency
 * key forms, the exact signed request, which failures stop before sending, and which replies count
 * as a receipt.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/text/hex.h"
#include "publisher/crypto.h"
#include "publisher/tests/remote_support.h"
#include "publisher/webhook.h"

namespace quorvello::publisher {
namespace {

using namespace testing;
using nlohmann::json;

constexpr const char *kEndpoint = "https://hooks.example.test/in";
// Expected message whenever a request was sent but no matching receipt came back, so the outcome
// stays Unknown.
constexpr const char *kUnverified =
    "Delivery could not be verified. Check the destination before retrying.";
// Expected message for any secret outside 32..1024 bytes, including when no secret applies to the
// endpoint at all.
constexpr const char *kSecretMessage = "Enter a Webhook signing secret of 32 to 1024 bytes.";

// A Webhook target in Webhook mode with empty username and thumbnail, defaulting to kEndpoint.
Target hook(const std::string &endpoint = kEndpoint) {
    return Target{Platform::Webhook, Mode::Webhook, endpoint, "", ""};
}

// Sets only the general webhook secret; webhook_secrets stays empty, so selection falls back to
// this value.
Credentials secret_of(std::size_t length) {
    Credentials credentials;
    credentials.webhook = std::string(length, 's');
    return credentials;
}

// Runs deliver_webhook for target 0 of the job; `now` is the Unix time given to the transport deps
// and ends up in the timestamp header.
Delivery deliver(const Job &job, const Credentials &credentials, RecordingTransport &transport,
                 long long now = 1'700'000'000) {
    return with_context(job, 0, credentials, [&](const DeliveryContext &context) {
        return deliver_webhook(context, transport.deps(now));
    });
}

std::string receipt(const json &fields) {
    // The defaults are what target 0 of job_with({hook()}) must echo; update() overwrites them, so
    // a case breaks version or key by passing its own value.
    json body = {{"version", 1}, {"idempotency_key", "job-1-webhook"}};
    body.update(fields);
    return body.dump();
}

TEST(WebhookCrypto, HmacMatchesTheRfc4231Vector) {
    EXPECT_EQ(text::to_hex(hmac_sha256("Jefe", "what do ya want for nothing?")),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    EXPECT_EQ(sha256_hex("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // webhook_signature joins its second and third arguments with "." before signing, so the
    // signed text is timestamp, dot, body, and the result carries a "v1=" prefix.
    EXPECT_EQ(webhook_signature("Jefe", "what do ya want", " for nothing?"),
              "v1=" + text::to_hex(hmac_sha256("Jefe", "what do ya want. for nothing?")));
}

TEST(WebhookSecret, LengthBoundsDecideWhetherAnythingIsSent) {
    struct Case {
        std::size_t length;
        bool sent;
    };
    // Bounds are inclusive: 31 and 1025 bytes are refused without sending, while 32 and 1024 are
    // sent and, with the default transport reply, end Unknown.
    for (const Case &c :
         {Case{0, false}, Case{31, false}, Case{32, true}, Case{1024, true}, Case{1025, false}}) {
        RecordingTransport transport;
        const Delivery delivery = deliver(job_with({hook()}), secret_of(c.length), transport);
        EXPECT_EQ(transport.requests().size(), c.sent ? 1u : 0u) << c.length;
        if (!c.sent) {
            EXPECT_EQ(delivery.status, Status::Failed);
            EXPECT_EQ(delivery.message, kSecretMessage);
        } else {
            EXPECT_EQ(delivery.status, Status::Unknown);
            EXPECT_EQ(delivery.message, kUnverified);
        }
    }
}

TEST(WebhookSecret, PerEndpointSecretWinsAndMatchesExactly) {
    Credentials credentials = secret_of(40);
    // Per-endpoint secrets are looked up by the exact endpoint string, so the trailing-space
    // variant below misses this entry and gets the 40-byte general secret.
    credentials.webhook_secrets[kEndpoint] = std::string(50, 'e');
    EXPECT_EQ(select_webhook_secret(credentials, hook()), std::string(50, 'e'));
    EXPECT_EQ(select_webhook_secret(credentials, hook(std::string(kEndpoint) + " ")),
              std::string(40, 's'));
    credentials.webhook.clear();
    RecordingTransport transport;
    const Delivery delivery =
        deliver(job_with({hook(std::string(kEndpoint) + " ")}), credentials, transport);
    // With the general secret cleared, the trailing-space endpoint has no secret; getting the
    // secret message rather than a URL error shows the secret is checked first.
    EXPECT_EQ(delivery.message, kSecretMessage);
}

TEST(WebhookKey, OneWebhookTargetUsesTheShortForm) {
    // The X target is not a Webhook target, so with one Webhook target the key is just
    // job-<id>-webhook.
    const Job one = job_with({hook(), Target{Platform::X, Mode::Assisted, "", "", ""}});
    EXPECT_EQ(webhook_idempotency_key(one, one.submission.targets[0]), "job-1-webhook");
    const Job two =
        job_with({hook("https://a.example.test/x"), hook("https://B.example.test:443/y")});
    const std::string first = webhook_idempotency_key(two, two.submission.targets[0]);
    const std::string second = webhook_idempotency_key(two, two.submission.targets[1]);
    EXPECT_EQ(first, "job-1-webhook-" + sha256_hex("https://a.example.test/x"));
    // The hash covers the normalised endpoint: "B.example.test:443" becomes "b.example.test" with
    // the default port dropped, so differently written addresses of one receiver share a key.
    EXPECT_EQ(second, "job-1-webhook-" + sha256_hex("https://b.example.test/y"));
    EXPECT_NE(first, second);
    // sha256_hex gives 64 hex digits, so the long key has a fixed length.
    EXPECT_EQ(first.size(), std::string("job-1-webhook-").size() + 64);
}

TEST(WebhookRequest, IsSignedCompactAndSorted) {
    RecordingTransport transport;
    const Job job = job_with({hook("https://Hooks.Example.test:443/in")});
    deliver(job, secret_of(32), transport, 1'700'000'123);
    ASSERT_EQ(transport.requests().size(), 1u);
    const HttpRequest &request = transport.requests()[0];
    // Keys come out sorted with no spaces, and the content holds both the markdown and its
    // rendered HTML.
    const std::string body =
        R"({"content":{"html":"<p>Body <em>text</em>.</p>\n","markdown":"Body *text*.",)"
        R"("title":"Title"},"event":"publication.requested","idempotency_key":"job-1-webhook",)"
        R"("job_id":"job-1","version":1})";
    EXPECT_EQ(request.body, body);
    // The request goes to the normalised endpoint, not the text as typed.
    EXPECT_EQ(request.url, "https://hooks.example.test/in");
    EXPECT_EQ(request.route_key, "webhook");
    EXPECT_EQ(request.method, HttpRequest::Method::Post);
    // Header order is part of the expectation; the signature is HMAC-SHA256 under the secret over
    // the timestamp, ".", then the exact body bytes.
    const std::vector<std::pair<std::string, std::string>> headers = {
        {"Content-Type", "application/json"},
        {"X-Quorvello-Timestamp", "1700000123"},
        {"X-Quorvello-Signature",
         "v1=" + text::to_hex(hmac_sha256(std::string(32, 's'), "1700000123." + body))},
        {"Idempotency-Key", "job-1-webhook"}};
    EXPECT_EQ(request.headers, headers);
}

TEST(WebhookRequest, FailuresBeforeSendingAreFailed) {
    struct Case {
        std::string endpoint;
        long long now;
        std::string markdown;
        std::string message;
    };
    // Every row is refused locally: a negative clock, an unparsable or non-HTTPS endpoint, a
    // query, 600 KiB of markdown whose payload carries it plus at least as much HTML (over 1200
    // KiB, past 1 MiB), and a byte that is not valid UTF-8.
    const Case cases[] = {
        {kEndpoint, -1, "Body", "Check the system clock."},
        {"not a url", 1, "Body", "Enter an HTTPS Webhook endpoint."},
        {"http://hooks.example.test/in", 1, "Body",
         "Use an HTTPS Webhook URL without credentials, query or fragment."},
        {"https://hooks.example.test/in?x=1", 1, "Body",
         "Use an HTTPS Webhook URL without credentials, query or fragment."},
        {kEndpoint, 1, std::string(600 * 1024, 'a'),
         "Prepared Webhook content exceeds 1 MiB. Shorten the article."},
        {kEndpoint, 1, std::string("bad \xff byte"), "Could not prepare Webhook content."},
    };
    for (const Case &c : cases) {
        RecordingTransport transport;
        Job job = job_with({hook(c.endpoint)});
        job.submission.markdown = c.markdown;
        const Delivery delivery = deliver(job, secret_of(32), transport, c.now);
        EXPECT_EQ(delivery.status, Status::Failed) << c.message;
        EXPECT_EQ(delivery.message, c.message);
        EXPECT_TRUE(transport.requests().empty()) << c.message;
    }
}

TEST(WebhookReceipt, OnlyACompleteMatchingReceiptCounts) {
    struct Case {
        const char *name;
        long status;
        std::string body;
        Status expected;
        std::optional<std::string> remote_id;
    };
    // Only 200 and 202 replies holding a JSON object with integer version 1, the same key and a
    // known status count. A remote_id must be a string of at most 200 characters without spaces
    // (200 passes, 201 fails). It is required except for rejected, which maps to Failed with or
    // without one.
    const Case cases[] = {
        {"empty 200", 200, "", Status::Unknown, std::nullopt},
        {"not json", 200, "<html>ok</html>", Status::Unknown, std::nullopt},
        {"array", 200, "[]", Status::Unknown, std::nullopt},
        {"accepted", 200, receipt({{"status", "accepted"}, {"remote_id", "r-1"}}), Status::Accepted,
         "r-1"},
        {"processing", 202, receipt({{"status", "processing"}, {"remote_id", "a.b:c_d-1"}}),
         Status::Accepted, "a.b:c_d-1"},
        {"draft", 200, receipt({{"status", "draft_created"}, {"remote_id", "r"}}),
         Status::DraftCreated, "r"},
        {"published", 200, receipt({{"status", "published"}, {"remote_id", "r"}}),
         Status::Published, "r"},
        {"rejected with id", 200, receipt({{"status", "rejected"}, {"remote_id", "r"}}),
         Status::Failed, "r"},
        {"rejected without id", 200, receipt({{"status", "rejected"}}), Status::Failed,
         std::nullopt},
        {"published without id", 200, receipt({{"status", "published"}}), Status::Unknown,
         std::nullopt},
        {"id with space", 200, receipt({{"status", "published"}, {"remote_id", "r 1"}}),
         Status::Unknown, std::nullopt},
        {"id too long", 200,
         receipt({{"status", "published"}, {"remote_id", std::string(201, 'r')}}), Status::Unknown,
         std::nullopt},
        {"id longest", 200,
         receipt({{"status", "published"}, {"remote_id", std::string(200, 'r')}}),
         Status::Published, std::string(200, 'r')},
        {"id number", 200, receipt({{"status", "published"}, {"remote_id", 7}}), Status::Unknown,
         std::nullopt},
        {"other key", 200,
         receipt(
             {{"status", "accepted"}, {"remote_id", "r"}, {"idempotency_key", "job-2-webhook"}}),
         Status::Unknown, std::nullopt},
        {"version 2", 200, receipt({{"status", "accepted"}, {"remote_id", "r"}, {"version", 2}}),
         Status::Unknown, std::nullopt},
        {"version text", 200,
         receipt({{"status", "accepted"}, {"remote_id", "r"}, {"version", "1"}}), Status::Unknown,
         std::nullopt},
        {"version float", 200,
         receipt({{"status", "accepted"}, {"remote_id", "r"}, {"version", 1.5}}), Status::Unknown,
         std::nullopt},
        {"strange status", 200, receipt({{"status", "done"}, {"remote_id", "r"}}), Status::Unknown,
         std::nullopt},
        {"no status", 200, receipt({{"remote_id", "r"}}), Status::Unknown, std::nullopt},
        {"redirect", 302, receipt({{"status", "published"}, {"remote_id", "r"}}), Status::Unknown,
         std::nullopt},
        {"server error", 500, receipt({{"status", "published"}, {"remote_id", "r"}}),
         Status::Unknown, std::nullopt},
    };
    for (const Case &c : cases) {
        RecordingTransport transport(RecordingTransport::answer(c.status, c.body));
        const Delivery delivery = deliver(job_with({hook()}), secret_of(32), transport);
        EXPECT_EQ(delivery.status, c.expected) << c.name;
        EXPECT_EQ(delivery.remote_id, c.remote_id) << c.name;
        // Every case leaves link empty.
        EXPECT_EQ(delivery.link, std::nullopt) << c.name;
        // Only Unknown outcomes are checked for kUnverified here; the other messages are pinned by
        // the next test.
        if (c.expected == Status::Unknown) {
            EXPECT_EQ(delivery.message, kUnverified) << c.name;
        }
    }
}

TEST(WebhookReceipt, MessagesFollowTheReceiptStatus) {
    const std::pair<const char *, const char *> cases[] = {
        {"accepted",
         "Accepted by the destination. Publication is not confirmed. Check status later."},
        {"draft_created", "Destination reports a draft was created. Review it on the platform."},
        {"published", "Destination reports publication completed."},
        {"rejected",
         "Destination rejected this request without publishing. Check its configuration."},
    };
    for (const auto &[status, message] : cases) {
        RecordingTransport transport(
            RecordingTransport::answer(200, receipt({{"status", status}, {"remote_id", "r"}})));
        EXPECT_EQ(deliver(job_with({hook()}), secret_of(32), transport).message, message);
    }
}

// Same wiring as deliver, but calls request_webhook_status with the stored Delivery, and deps()
// gets no time.
Delivery status_check(const Job &job, const Delivery &existing, RecordingTransport &transport,
                      const Credentials &credentials) {
    return with_context(job, 0, credentials, [&](const DeliveryContext &context) {
        return request_webhook_status(context, existing, transport.deps());
    });
}

TEST(WebhookStatus, SendsTheStoredRemoteIdAndNeedsItBack) {
    const Job job = job_with({hook()});
    // The stored delivery already carries remote ID "r-1", which the status request must send and
    // the reply must echo.
    Delivery existing{hook(), Status::Accepted, "x", std::string("r-1"), std::nullopt};
    struct Case {
        std::string body;
        Status expected;
    };
    const Case cases[] = {
        {receipt({{"status", "published"}, {"remote_id", "r-1"}}), Status::Published},
        {receipt({{"status", "published"}, {"remote_id", "r-2"}}), Status::Unknown},
        {receipt({{"status", "rejected"}}), Status::Unknown},
    };
    for (const Case &c : cases) {
        RecordingTransport transport(RecordingTransport::answer(200, c.body));
        EXPECT_EQ(status_check(job, existing, transport, secret_of(32)).status, c.expected);
        ASSERT_EQ(transport.requests().size(), 1u);
        EXPECT_EQ(transport.requests()[0].body,
                  R"({"event":"publication.status_requested","idempotency_key":"job-1-webhook",)"
                  R"("job_id":"job-1","remote_id":"r-1","version":1})");
    }
    // Without a stored ID the request sends remote_id null and takes whichever ID the reply names.
    existing.remote_id.reset();
    RecordingTransport transport(
        RecordingTransport::answer(200, receipt({{"status", "published"}, {"remote_id", "n"}})));
    EXPECT_EQ(status_check(job, existing, transport, secret_of(32)).remote_id, "n");
    EXPECT_NE(transport.requests()[0].body.find(R"("remote_id":null)"), std::string::npos);
}

TEST(WebhookStatus, FailuresBeforeSendingAreUnknown) {
    const Job job = job_with({hook()});
    const Delivery existing{hook(), Status::Accepted, "x", std::string("r-1"), std::nullopt};
    RecordingTransport transport;
    // A 3-byte secret breaks the length rule; unlike a first delivery, the status check reports it
    // as Unknown rather than Failed, and sends nothing.
    const Delivery outcome = status_check(job, existing, transport, secret_of(3));
    EXPECT_EQ(outcome.status, Status::Unknown);
    EXPECT_EQ(outcome.message, kSecretMessage);
    EXPECT_TRUE(transport.requests().empty());
}

} // namespace
} // namespace quorvello::publisher
