/*
 * Drives handle_request through the job operations against a temporary data folder and checks the
 * delivery state machine. Submissions create queued deliveries, run_next advances the next queued
 * one, poll re-checks webhook outcomes, and cancel, retry, reviewed and archive move deliveries or
 * whole jobs between statuses. RecordingServices replaces the remote adapter, webhook and status
 * calls with counters and fixed answers. set_status and direct Store edits plant states that
 * requests could not easily reach. Many tests compare jobs.json before and after a request to show
 * which refusals and repeats leave the history untouched.
 */
#include <gtest/gtest.h>

#include "publisher/store.h"
#include "publisher/tests/test_support.h"

namespace quorvello::publisher {
namespace {

using namespace testing;

// Shared refusal for retry or reviewed from a status that does not allow it; the table below pairs
// it with ErrorCode::State.
constexpr const char *kWrongState =
    "This delivery cannot perform that action. Unknown results must be checked on the platform.";

// confirmed defaults to false, so any remote target is refused unless a test passes true.
json run_next_request(const std::string &id, bool confirmed = false) {
    return {
        {"op", "run_next"}, {"id", id}, {"network", system_network()}, {"confirmed", confirmed}};
}

// Poll always sends confirmed true, so poll tests exercise status and index checks rather than
// confirmation.
json poll_request(const std::string &id, std::uint64_t index) {
    return {{"op", "poll"},
            {"id", id},
            {"index", index},
            {"network", system_network()},
            {"confirmed", true}};
}

/// Replaces the stored status of one delivery, as an earlier request would have left it.
void set_status(const std::filesystem::path &dir, const std::string &id, std::size_t index,
                Status status, std::optional<std::string> remote_id = std::nullopt) {
    // The store is local, so its lock is released when this helper returns and the following
    // request does not find the publisher busy.
    auto store = Store::open(dir);
    ASSERT_TRUE(store);
    // Every job with the id is changed. at() throws on an index past the deliveries, and remote_id
    // is always overwritten, so leaving it out clears any stored id.
    for (auto &job : store->database().jobs) {
        if (job.submission.id == id) {
            job.deliveries.at(index).status = status;
            job.deliveries.at(index).remote_id = remote_id;
        }
    }
    // An ASSERT in this void helper returns only from the helper, so the calling test goes on even
    // if the save failed.
    ASSERT_TRUE(store->save());
}

/// Remote services that record what reached them and answer with fixed outcomes.
struct RecordingServices {
    // Call counters, one per remote service, read by tests to prove which service ran and how
    // often.
    int adapter_calls = 0;
    int webhook_calls = 0;
    int status_calls = 0;
    // The status that webhook_status reports; set to Status::Unknown to model an unverified check.
    Status status_outcome = Status::Published;
    // The status of the first job's first delivery as it stood on disk during the adapter call.
    Status status_at_call = Status::Queued;
    // Must be set before any adapter call, because run_adapter reads jobs.json from this folder.
    std::filesystem::path data_dir;
    // Each lambda captures this, so the RecordingServices must outlive the RemoteServices it
    // returns.
    RemoteServices services() {
        RemoteServices s;
        s.run_adapter = [this](const DeliveryContext &context) {
            ++adapter_calls;
            // The sending mark is on disk before the adapter runs.
            const json stored = json::parse(read_bytes(data_dir / "jobs.json"));
            status_at_call =
                *parse_status(stored["jobs"][0]["deliveries"][0]["status"].get<std::string>());
            // Answers a created draft with remote id "42" and a link, whatever the context.
            return Delivery{context.target, Status::DraftCreated,
                            "Remote draft created. Review and publish on the platform.",
                            std::string("42"), std::string("https://blog.example/?p=42")};
        };
        s.deliver_webhook = [this](const DeliveryContext &context) {
            ++webhook_calls;
            // Fails the test unless the webhook credential given in the request reached the
            // delivery context.
            EXPECT_EQ(context.credentials.webhook, std::string(40, 's'));
            return Delivery{context.target, Status::Accepted, "Accepted.", std::string("rcpt-1"),
                            std::nullopt};
        };
        s.webhook_status = [this](const DeliveryContext &context, const Delivery &existing) {
            ++status_calls;
            // Keeps the existing remote id and reports whatever status_outcome holds.
            return Delivery{context.target, status_outcome,
                            "Destination reports publication completed.", existing.remote_id,
                            std::nullopt};
        };
        return s;
    }
};

TEST(PublisherStateMachine, SubmitCreatesQueuedDeliveriesNewestFirst) {
    TempFolder dir;
    // Two targets give two deliveries, each queued with the standard message, no remote id and no
    // link, and echoing its target.
    const json first =
        run_ok(dir.path(), submit_request("one", json::array({target("x", "simulation"),
                                                              target("zhihu", "assisted")})));
    EXPECT_EQ(first["submission"]["id"], "one");
    // created_at is set at submission and must exceed the fixed value compared here.
    EXPECT_GT(first["created_at"].get<std::uint64_t>(), 1700000000u);
    ASSERT_EQ(first["deliveries"].size(), 2u);
    for (const auto &delivery : first["deliveries"]) {
        EXPECT_EQ(delivery["status"], "queued");
        EXPECT_EQ(delivery["message"], "Ready for review.");
        EXPECT_TRUE(delivery["remote_id"].is_null());
        EXPECT_TRUE(delivery["link"].is_null());
    }
    EXPECT_EQ(first["deliveries"][1]["target"], target("zhihu", "assisted"));
    run_ok(dir.path(), submit_request("two", json::array({target("x", "simulation")})));
    // List answers jobs newest first. The older job is unchanged from its own submit answer.
    const json jobs = run_ok(dir.path(), {{"op", "list"}});
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0]["submission"]["id"], "two");
    EXPECT_EQ(jobs[1], first);
}

TEST(PublisherStateMachine, ResubmitIsIdempotentAndConflictsOnChange) {
    TempFolder dir;
    const json request = submit_request("same", json::array({target("x", "simulation")}));
    // Repeating the identical request after run_next answers the stored job with its current
    // status and creation time rather than a fresh queued job, and jobs.json keeps the same bytes.
    const json job = run_ok(dir.path(), request);
    run_ok(dir.path(), run_next_request("same"));
    const std::string before = read_bytes(dir.path() / "jobs.json");
    const json again = run_ok(dir.path(), request);
    EXPECT_EQ(again["deliveries"][0]["status"], "simulated");
    EXPECT_EQ(again["created_at"], job["created_at"]);
    EXPECT_EQ(read_bytes(dir.path() / "jobs.json"), before);
    json changed = request;
    // One changed letter in the title is a conflict. So is a changed endpoint, so the comparison
    // covers the targets too.
    changed["submission"]["title"] = "Titlf";
    auto conflict = run(dir.path(), changed);
    ASSERT_FALSE(conflict);
    EXPECT_EQ(conflict.error().code, ErrorCode::Conflict);
    EXPECT_EQ(conflict.error().message, "This request ID already belongs to another snapshot.");
    json other_target = request;
    other_target["submission"]["targets"][0]["endpoint"] = "e";
    EXPECT_EQ(run_error(dir.path(), other_target),
              "This request ID already belongs to another snapshot.");
}

TEST(PublisherStateMachine, HistoryHoldsAtMostOneHundredJobs) {
    TempFolder dir;
    // One hundred distinct ids fill the history, and the next new id is refused with
    // ErrorCode::Limit.
    for (int i = 0; i < 100; ++i) {
        run_ok(dir.path(), submit_request("job-" + std::to_string(i),
                                          json::array({target("x", "simulation")})));
    }
    auto full =
        run(dir.path(), submit_request("job-100", json::array({target("x", "simulation")})));
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error().code, ErrorCode::Limit);
    EXPECT_EQ(full.error().message, "Publishing history is full. Archive finished jobs first.");
    // A repeat of a stored snapshot is still answered.
    EXPECT_TRUE(run(dir.path(), submit_request("job-5", json::array({target("x", "simulation")}))));
}

TEST(PublisherStateMachine, RunNextRunsLocalModesOneAtATime) {
    TempFolder dir;
    // Simulation and assisted modes run locally without confirmation. Each run_next changes only
    // the first still-queued delivery.
    run_ok(dir.path(),
           submit_request(
               "j", json::array({target("x", "simulation"),
                                 target("ghost", "assisted", "https://g.example/blog/"),
                                 target("webhook", "simulation"), target("medium", "assisted")})));
    json job = run_ok(dir.path(), run_next_request("j"));
    EXPECT_EQ(job["deliveries"][0]["status"], "simulated");
    EXPECT_EQ(job["deliveries"][0]["message"], "Simulation complete. Nothing was sent.");
    EXPECT_EQ(job["deliveries"][1]["status"], "queued");
    job = run_ok(dir.path(), run_next_request("j"));
    EXPECT_EQ(job["deliveries"][1]["status"], "needs_review");
    EXPECT_EQ(job["deliveries"][1]["message"],
              "Copy the prepared content into the platform editor and review it there.");
    // The assisted link for ghost adds "ghost/" to the given endpoint. The medium target, with no
    // endpoint, gets a fixed editor address and no remote id.
    EXPECT_EQ(job["deliveries"][1]["link"], "https://g.example/blog/ghost/");
    job = run_ok(dir.path(), run_next_request("j"));
    EXPECT_EQ(job["deliveries"][2]["status"], "simulated");
    job = run_ok(dir.path(), run_next_request("j"));
    EXPECT_EQ(job["deliveries"][3]["link"], "https://medium.com/new-story");
    EXPECT_TRUE(job["deliveries"][3]["remote_id"].is_null());
    // With nothing queued, run_next returns the job unchanged and does not rewrite jobs.json; the
    // stored job equals the answer.
    const std::string before = read_bytes(dir.path() / "jobs.json");
    EXPECT_EQ(run_ok(dir.path(), run_next_request("j")), job);
    EXPECT_EQ(read_bytes(dir.path() / "jobs.json"), before);
    EXPECT_EQ(json::parse(before)["jobs"][0], job);
}

TEST(PublisherStateMachine, RemoteDeliveryNeedsConfirmation) {
    TempFolder dir;
    run_ok(dir.path(),
           submit_request("j", json::array({target("x", "simulation"), target("devto", "draft")})));
    EXPECT_EQ(run_ok(dir.path(), run_next_request("j"))["deliveries"][0]["status"], "simulated");
    const std::string before = read_bytes(dir.path() / "jobs.json");
    // The second run_next reaches the remote devto draft. Without confirmation it is refused with
    // ErrorCode::Confirmation, and with confirmation but network access denied the refusal is the
    // same; the file stays as it was.
    auto refused = run(dir.path(), run_next_request("j"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, ErrorCode::Confirmation);
    EXPECT_EQ(refused.error().message, "Confirm remote delivery before sending content.");
    // Without network access a confirmation is never honoured.
    EXPECT_EQ(run_error(dir.path(), run_next_request("j", true), NetworkAccess::Denied),
              "Confirm remote delivery before sending content.");
    EXPECT_EQ(read_bytes(dir.path() / "jobs.json"), before);
}

TEST(PublisherStateMachine, RemoteDeliveryGoesThroughAdapterAfterSendingMark) {
    TempFolder dir;
    RecordingServices recording;
    recording.data_dir = dir.path();
    const RemoteServices services = recording.services();
    // Every call in this test uses the recording services with network access allowed.
    auto call = [&](const json &request) {
        return handle_request(dir.path(), request, NetworkAccess::Allowed,
                              platform::system_file_steps(), services);
    };
    ASSERT_TRUE(call(
        submit_request("j", json::array({target("wordpress", "draft", "https://blog.example", "me"),
                                         target("webhook", "webhook", "https://h.example/in")}))));
    // With confirmation, the wordpress draft goes through run_adapter exactly once, and the
    // delivery was already marked sending on disk during that call.
    auto job = call(run_next_request("j", true));
    ASSERT_TRUE(job);
    EXPECT_EQ(recording.adapter_calls, 1);
    EXPECT_EQ(recording.status_at_call, Status::Sending);
    EXPECT_EQ((*job)["deliveries"][0]["status"], "draft_created");
    EXPECT_EQ((*job)["deliveries"][0]["remote_id"], "42");
    EXPECT_EQ((*job)["deliveries"][0]["target"],
              target("wordpress", "draft", "https://blog.example", "me"));
    // The webhook credential travels in the request; forty 's' characters match the check inside
    // deliver_webhook.
    json request = run_next_request("j", true);
    request["credentials"] = {{"webhook", std::string(40, 's')}};
    job = call(request);
    ASSERT_TRUE(job);
    EXPECT_EQ(recording.webhook_calls, 1);
    EXPECT_EQ((*job)["deliveries"][1]["status"], "accepted");
    // Poll replaces the delivery with a verified outcome.
    job = call(poll_request("j", 1));
    ASSERT_TRUE(job);
    EXPECT_EQ(recording.status_calls, 1);
    EXPECT_EQ((*job)["deliveries"][1]["status"], "published");
    EXPECT_EQ((*job)["deliveries"][1]["remote_id"], "rcpt-1");
    // The saved job equals the poll answer, so the polled outcome is stored, not only returned.
    EXPECT_EQ(json::parse(read_bytes(dir.path() / "jobs.json"))["jobs"][0], *job);
}

TEST(PublisherStateMachine, RemoteDeliveryWithoutServiceFailsWithoutSending) {
    TempFolder dir;
    run_ok(dir.path(),
           submit_request("j", json::array({target("webhook", "webhook", "https://h.example/in"),
                                            target("ghost", "publish", "https://g.example")})));
    // A default RemoteServices holds none of the three functions. Each remote delivery then ends
    // failed while the request itself still succeeds.
    const RemoteServices none;
    auto call = [&] {
        auto result = handle_request(dir.path(), run_next_request("j", true),
                                     NetworkAccess::Allowed, platform::system_file_steps(), none);
        EXPECT_TRUE(result);
        // On a failed request value_or yields a null json, so the following checks fail instead of
        // dereferencing an empty result.
        return result.value_or(json());
    };
    json job = call();
    EXPECT_EQ(job["deliveries"][0]["status"], "failed");
    EXPECT_EQ(job["deliveries"][0]["message"], "Use the supported destination mode.");
    job = call();
    EXPECT_EQ(job["deliveries"][1]["status"], "failed");
}

TEST(PublisherStateMachine, UnverifiedPollKeepsDeliveryAndChangesMessage) {
    TempFolder dir;
    RecordingServices recording;
    recording.data_dir = dir.path();
    recording.status_outcome = Status::Unknown;
    const RemoteServices services = recording.services();
    run_ok(dir.path(),
           submit_request("j", json::array({target("webhook", "webhook", "https://h.example/in"),
                                            target("x", "simulation")})));
    // Plants an uncertain webhook delivery with remote id "r-9", the state an unverified earlier
    // check would leave.
    set_status(dir.path(), "j", 0, Status::Unknown, std::string("r-9"));
    auto job = handle_request(dir.path(), poll_request("j", 0), NetworkAccess::Allowed,
                              platform::system_file_steps(), services);
    ASSERT_TRUE(job);
    // An unverified check keeps the status and remote id and replaces only the message.
    EXPECT_EQ((*job)["deliveries"][0]["status"], "unknown");
    EXPECT_EQ((*job)["deliveries"][0]["remote_id"], "r-9");
    EXPECT_EQ((*job)["deliveries"][0]["message"],
              "Status could not be verified. Check the destination before retrying.");
    // Without a status service the check is equally unverified.
    EXPECT_EQ(run_ok(dir.path(), poll_request("j", 0))["deliveries"][0]["status"], "unknown");
    // Index 1 is a simulation delivery, so poll is refused as not a webhook. Index 2 is past the
    // two deliveries, a published webhook delivery is refused, and an unknown job id is reported
    // as not found.
    EXPECT_EQ(run_error(dir.path(), poll_request("j", 1)),
              "Only accepted or uncertain Webhook deliveries can be checked.");
    EXPECT_EQ(run_error(dir.path(), poll_request("j", 2)), "Choose a valid delivery.");
    set_status(dir.path(), "j", 0, Status::Published);
    EXPECT_EQ(run_error(dir.path(), poll_request("j", 0)),
              "Only accepted or uncertain Webhook deliveries can be checked.");
    EXPECT_EQ(run_error(dir.path(), poll_request("missing", 0)), "Publishing job was not found.");
}

TEST(PublisherStateMachine, CancelTurnsQueuedIntoCancelledAndAlwaysSaves) {
    TempFolder dir;
    run_ok(dir.path(), submit_request("j", json::array({target("x", "simulation"),
                                                        target("zhihu", "assisted")})));
    // run_next simulates delivery 0 first, so cancel changes only the still-queued delivery 1.
    run_ok(dir.path(), run_next_request("j"));
    json job = run_ok(dir.path(), {{"op", "cancel"}, {"id", "j"}});
    EXPECT_EQ(job["deliveries"][0]["status"], "simulated");
    EXPECT_EQ(job["deliveries"][1]["status"], "cancelled");
    EXPECT_EQ(job["deliveries"][1]["message"], "Cancelled before sending.");
    // Nothing left to cancel: the job comes back unchanged and the file is written again.
    run_ok(dir.path(), submit_request("k", json::array({target("x", "simulation")})));
    run_ok(dir.path(), run_next_request("k"));
    // Setting the file time back an hour makes the rewrite by cancel visible even if both writes
    // fall within one timestamp tick.
    const auto stamp = std::filesystem::last_write_time(dir.path() / "jobs.json");
    std::filesystem::last_write_time(dir.path() / "jobs.json", stamp - std::chrono::hours(1));
    const json unchanged = run_ok(dir.path(), {{"op", "cancel"}, {"id", "k"}});
    EXPECT_EQ(unchanged["deliveries"][0]["status"], "simulated");
    EXPECT_GT(std::filesystem::last_write_time(dir.path() / "jobs.json"),
              stamp - std::chrono::hours(1));
}

TEST(PublisherStateMachine, RetryAndReviewedTransitions) {
    struct Case {
        Status from;
        const char *op;
        // A null target status marks a refused transition, whose message is then the error text.
        const char *to; // nullptr when refused
        const char *message;
    };
    // Retry is accepted only from Failed or Cancelled and reviewed only from Unknown or
    // NeedsReview among these cases. An accepted transition keeps remote id "7".
    const Case cases[] = {
        {Status::Failed, "retry", "queued", "Ready for another attempt."},
        {Status::Cancelled, "retry", "queued", "Ready for another attempt."},
        {Status::Unknown, "retry", nullptr, kWrongState},
        {Status::Queued, "retry", nullptr, kWrongState},
        {Status::Published, "retry", nullptr, kWrongState},
        {Status::Unknown, "reviewed", "reviewed",
         "Marked reviewed by you. Public publication is not verified."},
        {Status::NeedsReview, "reviewed", "reviewed",
         "Marked reviewed by you. Public publication is not verified."},
        {Status::Failed, "reviewed", nullptr, kWrongState},
        {Status::Accepted, "reviewed", nullptr, kWrongState},
        {Status::Reviewed, "reviewed", nullptr, kWrongState},
    };
    for (const auto &c : cases) {
        // A fresh folder per case, so one case's status cannot carry into the next.
        TempFolder dir;
        run_ok(dir.path(), submit_request("j", json::array({target("wordpress", "draft",
                                                                   "https://b.example", "me")})));
        set_status(dir.path(), "j", 0, c.from, std::string("7"));
        auto result = run(dir.path(), {{"op", c.op}, {"id", "j"}});
        if (c.to != nullptr) {
            ASSERT_TRUE(result) << c.op << " from " << status_name(c.from);
            EXPECT_EQ((*result)["deliveries"][0]["status"], c.to);
            EXPECT_EQ((*result)["deliveries"][0]["message"], c.message);
            EXPECT_EQ((*result)["deliveries"][0]["remote_id"], "7");
        } else {
            ASSERT_FALSE(result) << c.op << " from " << status_name(c.from);
            EXPECT_EQ(result.error().code, ErrorCode::State);
            EXPECT_EQ(result.error().message, c.message);
        }
    }
}

TEST(PublisherStateMachine, IndexDefaultsToZeroForRetryAndReviewed) {
    TempFolder dir;
    run_ok(dir.path(), submit_request("j", json::array({target("x", "simulation"),
                                                        target("zhihu", "assisted")})));
    // Cancelling right after submit turns both queued deliveries into cancelled.
    run_ok(dir.path(), {{"op", "cancel"}, {"id", "j"}});
    // An absent, string, negative or fractional index each selects delivery 0. Each pass cancels
    // first, so delivery 0 is cancelled again before retry requeues it while delivery 1 stays
    // cancelled.
    for (const json &index : {json(), json("1"), json(-3), json(0.5)}) {
        json request = {{"op", "retry"}, {"id", "j"}};
        if (!index.is_null()) {
            request["index"] = index;
        }
        run_ok(dir.path(), {{"op", "cancel"}, {"id", "j"}});
        const json job = run_ok(dir.path(), request);
        EXPECT_EQ(job["deliveries"][0]["status"], "queued") << index;
        EXPECT_EQ(job["deliveries"][1]["status"], "cancelled") << index;
    }
    // An integer index selects that delivery; indexes 2 and 9 are past the two deliveries and are
    // refused.
    EXPECT_EQ(
        run_ok(dir.path(), {{"op", "retry"}, {"id", "j"}, {"index", 1}})["deliveries"][1]["status"],
        "queued");
    EXPECT_EQ(run_error(dir.path(), {{"op", "retry"}, {"id", "j"}, {"index", 2}}),
              "Choose a valid delivery.");
    EXPECT_EQ(run_error(dir.path(), {{"op", "reviewed"}, {"id", "j"}, {"index", 9}}),
              "Choose a valid delivery.");
}

TEST(PublisherStateMachine, ArchiveOnlyWithoutPendingDeliveries) {
    struct Case {
        Status status;
        bool archived;
    };
    // Archive is refused while the delivery is Queued, Sending, Accepted or Unknown; the other
    // seven statuses allow it.
    const Case cases[] = {
        {Status::Queued, false},   {Status::Sending, false},     {Status::Accepted, false},
        {Status::Unknown, false},  {Status::NeedsReview, true},  {Status::Simulated, true},
        {Status::Failed, true},    {Status::Cancelled, true},    {Status::Reviewed, true},
        {Status::Published, true}, {Status::DraftCreated, true},
    };
    for (const auto &c : cases) {
        TempFolder dir;
        // "keep" is submitted first, so "j" is newest and sits at jobs[0], the entry the direct
        // Store edit changes.
        run_ok(dir.path(), submit_request("keep", json::array({target("x", "simulation")})));
        run_ok(
            dir.path(),
            submit_request("j", json::array({target("webhook", "webhook", "https://h.example/")})));
        {
            // The store lives only in this block, so its lock is gone before the archive request.
            auto store = Store::open(dir.path());
            ASSERT_TRUE(store);
            store->database().jobs[0].deliveries[0].status = c.status;
            ASSERT_TRUE(store->save());
        }
        auto result = run(dir.path(), {{"op", "archive"}, {"id", "j"}});
        const json jobs = json::parse(read_bytes(dir.path() / "jobs.json"))["jobs"];
        if (c.archived) {
            ASSERT_TRUE(result) << status_name(c.status);
            // The answer is only {"archived":true}, and the file afterwards holds just the "keep"
            // job.
            EXPECT_EQ(*result, json::parse(R"({"archived":true})"));
            ASSERT_EQ(jobs.size(), 1u);
            EXPECT_EQ(jobs[0]["submission"]["id"], "keep");
        } else {
            ASSERT_FALSE(result) << status_name(c.status);
            EXPECT_EQ(result.error().code, ErrorCode::State);
            EXPECT_EQ(result.error().message,
                      "Resolve or cancel pending deliveries before archiving.");
            EXPECT_EQ(jobs.size(), 2u);
        }
    }
}

TEST(PublisherStateMachine, FailedSendingMarkLeavesDeliveryQueued) {
    TempFolder dir;
    run_ok(dir.path(), submit_request("j", json::array({target("x", "simulation")})));
    // Only write_all is overridden, to report a full disk; every other file step behaves as the
    // system's.
    struct FullDisk : platform::FileSteps {
        int write_all(int, std::string_view) const override { return ENOSPC; }
    } full;
    // The sending mark is the first write of run_next. Its failure stops the request before any
    // delivery, and the history on disk still shows queued.
    auto result = handle_request(dir.path(), run_next_request("j"), NetworkAccess::Allowed, full,
                                 default_remote_services());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "Could not save publishing history.");
    EXPECT_EQ(
        json::parse(read_bytes(dir.path() / "jobs.json"))["jobs"][0]["deliveries"][0]["status"],
        "queued");
}

} // namespace
} // namespace quorvello::publisher
