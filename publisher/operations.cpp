/*
 * Carries out the publishing operations on the stored history: each opens the Store, finds or
 * changes a job, saves, and returns the job as JSON. A delivery moves from Queued through Sending
 * to an outcome produced locally or by a service in env.services, and retry, review, cancel and
 * poll move it between statuses under fixed rules. Remote sending needs explicit confirmation, and
 * the Sending mark is saved before delivery.
 */
#include "publisher/operations.h"

#include <algorithm>
#include <chrono>

#include "engine/jobs/result.h"
#include "publisher/capabilities.h"
#include "publisher/editor_address.h"
#include "publisher/store.h"
#include "publisher/validation.h"

namespace quorvello::publisher {
namespace {

using nlohmann::json;
using Result = std::expected<json, PublishError>;

constexpr const char *kWrongState =
    "This delivery cannot perform that action. Unknown results must be checked on the platform.";

std::unexpected<PublishError> failure(ErrorCode code, const char *message) {
    return std::unexpected(PublishError{code, message});
}

std::uint64_t now_seconds() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
    // Unlike system_clock_seconds, a clock set before 1970 gives 0 here, since created_at is
    // unsigned.
    return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

Job *find_job(Database &database, const std::string &id) {
    auto it = std::find_if(database.jobs.begin(), database.jobs.end(),
                           [&](const Job &job) { return job.submission.id == id; });
    // Linear search by submission id; the pointer refers into database.jobs and may become invalid
    // once that vector is changed.
    return it == database.jobs.end() ? nullptr : &*it;
}

bool same_snapshot(const Submission &a, const Submission &b) {
    // The id is already known to be equal; title, Markdown and every target field must also match
    // for a resubmission to count as the same.
    return a.title == b.title && a.markdown == b.markdown && a.targets == b.targets;
}

bool is_pending(Status status) {
    // Statuses whose outcome is not settled; any of them blocks archiving.
    return status == Status::Queued || status == Status::Sending || status == Status::Accepted ||
           status == Status::Unknown;
}

/// Opens the history and finds the job; both failures end the request.
struct OpenJob {
    Store store;
    Job *job;
};

std::expected<OpenJob, PublishError> open_job(const OperationEnv &env, const std::string &id) {
    auto store = TRY(Store::open(env.data_dir, env.file_steps));
    Job *job = find_job(store.database(), id);
    if (job == nullptr) {
        return failure(ErrorCode::NotFound, "Publishing job was not found.");
    }
    return OpenJob{std::move(store), job};
}

Result saved_job(Store &store, const Job &job) {
    // If saving fails the error is returned and the changed job is not reported.
    TRY(store.save());
    return to_json(job);
}

Delivery unavailable(const Target &target) {
    // Nothing has left the machine, so the delivery can safely be reported as failed.
    return Delivery{target, Status::Failed, "Use the supported destination mode.", std::nullopt,
                    std::nullopt};
}

Delivery produce_delivery(const OperationEnv &env, const DeliveryContext &context) {
    const Target &target = context.target;
    switch (target.mode) {
    case Mode::Simulation:
        return Delivery{target, Status::Simulated, "Simulation complete. Nothing was sent.",
                        std::nullopt, std::nullopt};
    case Mode::Assisted: {
        // An empty editor address is stored as no link.
        std::string link = assisted_editor_address(target);
        return Delivery{target, Status::NeedsReview,
                        "Copy the prepared content into the platform editor and review it there.",
                        std::nullopt,
                        link.empty() ? std::nullopt : std::optional<std::string>(std::move(link))};
    }
    case Mode::Publish:
    case Mode::Draft:
        // Without the service the delivery fails locally, because nothing was sent.
        return env.services.run_adapter ? env.services.run_adapter(context) : unavailable(target);
    case Mode::Webhook:
        return env.services.deliver_webhook ? env.services.deliver_webhook(context)
                                            : unavailable(target);
    }
    // Reached only for a Mode value outside the listed cases.
    return unavailable(target);
}

} // namespace

Result list_jobs(const OperationEnv &env) {
    auto store = TRY(Store::open(env.data_dir, env.file_steps));
    // The store is discarded afterwards, so its jobs can be moved into the JSON.
    return jobs_to_json(std::move(store.database().jobs));
}

Result list_job_summaries(const OperationEnv &env) {
    auto store = TRY(Store::open(env.data_dir, env.file_steps, HistoryRead::WithoutMarkdown));
    json jobs = jobs_to_json(std::move(store.database().jobs));
    for (auto &job : jobs) {
        // The encoder always writes a markdown key, so it is removed to leave summaries without
        // one.
        job["submission"].erase("markdown");
    }
    return jobs;
}

Result submit_job(const OperationEnv &env, Submission submission) {
    // Validation runs before the history is opened, so an invalid submission never touches the
    // store.
    TRY(validate_submission(submission));
    auto store = TRY(Store::open(env.data_dir, env.file_steps));
    Database &database = store.database();
    if (const Job *existing = find_job(database, submission.id)) {
        // Resending the same snapshot under its id returns the stored job without saving, so a
        // repeated request creates no second job.
        if (same_snapshot(existing->submission, submission)) {
            return to_json(*existing);
        }
        return failure(ErrorCode::Conflict, "This request ID already belongs to another snapshot.");
    }
    // The id check comes first, so a duplicate of a stored job is still answered when the history
    // is full.
    if (database.jobs.size() >= kMaxJobs) {
        return failure(ErrorCode::Limit,
                       "Publishing history is full. Archive finished jobs first.");
    }
    Job job;
    job.created_at = now_seconds();
    for (const auto &target : submission.targets) {
        // One Queued delivery per target, in target order; run_next later takes the first Queued
        // one.
        job.deliveries.push_back(
            Delivery{target, Status::Queued, "Ready for review.", std::nullopt, std::nullopt});
    }
    job.submission = std::move(submission);
    // New jobs go to the front, so the history lists newest first.
    database.jobs.insert(database.jobs.begin(), std::move(job));
    return saved_job(store, database.jobs.front());
}

Result run_next(const OperationEnv &env, const std::string &id, const Credentials &credentials,
                bool confirmed, const NetworkConfig &network) {
    auto opened = TRY(open_job(env, id));
    Job &job = *opened.job;
    auto next =
        std::find_if(job.deliveries.begin(), job.deliveries.end(),
                     [](const Delivery &delivery) { return delivery.status == Status::Queued; });
    // With nothing queued the job is returned as it is, and nothing is saved.
    if (next == job.deliveries.end()) {
        return to_json(job);
    }
    // Unconfirmed remote modes fail before any change; simulation and assisted run without
    // confirmation.
    if (is_remote(next->target.mode) && !confirmed) {
        return failure(ErrorCode::Confirmation, "Confirm remote delivery before sending content.");
    }
    // The mark reaches the disk before any byte leaves the machine, so a crash mid-delivery is
    // later reported as unknown instead of being sent again.
    next->status = Status::Sending;
    TRY(opened.store.save());
    // The target is copied because *next is overwritten by the outcome; setting it back keeps the
    // stored target the one that was sent, whatever the service returned.
    const Target target = next->target;
    Delivery outcome = produce_delivery(env, DeliveryContext{job, target, credentials, network});
    outcome.target = target;
    *next = std::move(outcome);
    return saved_job(opened.store, job);
}

Result cancel_job(const OperationEnv &env, const std::string &id) {
    auto opened = TRY(open_job(env, id));
    for (auto &delivery : opened.job->deliveries) {
        // Only Queued deliveries change; one in Sending or with an outcome is left alone, and the
        // job is saved even when nothing changed.
        if (delivery.status == Status::Queued) {
            delivery.status = Status::Cancelled;
            delivery.message = "Cancelled before sending.";
        }
    }
    return saved_job(opened.store, *opened.job);
}

namespace {

/// Shared by retry and reviewed: the index check, the allowed source statuses and the change.
Result transition(const OperationEnv &env, const std::string &id, std::uint64_t index,
                  std::initializer_list<Status> allowed, Status to, const char *message) {
    auto opened = TRY(open_job(env, id));
    auto &deliveries = opened.job->deliveries;
    // The index is zero-based; for two deliveries, 2 is rejected.
    if (index >= deliveries.size()) {
        return failure(ErrorCode::Invalid, "Choose a valid delivery.");
    }
    Delivery &delivery = deliveries[index];
    // Any status outside `allowed` leaves the delivery untouched and reports kWrongState.
    if (std::find(allowed.begin(), allowed.end(), delivery.status) == allowed.end()) {
        return failure(ErrorCode::State, kWrongState);
    }
    delivery.status = to;
    delivery.message = message;
    return saved_job(opened.store, *opened.job);
}

} // namespace

Result retry_delivery(const OperationEnv &env, const std::string &id, std::uint64_t index) {
    // Only Failed and Cancelled go back to Queued; Unknown cannot, since the first attempt may
    // have arrived.
    return transition(env, id, index, {Status::Failed, Status::Cancelled}, Status::Queued,
                      "Ready for another attempt.");
}

Result mark_reviewed(const OperationEnv &env, const std::string &id, std::uint64_t index) {
    return transition(env, id, index, {Status::Unknown, Status::NeedsReview}, Status::Reviewed,
                      "Marked reviewed by you. Public publication is not verified.");
}

Result archive_job(const OperationEnv &env, const std::string &id) {
    auto opened = TRY(open_job(env, id));
    const auto &deliveries = opened.job->deliveries;
    if (std::any_of(deliveries.begin(), deliveries.end(),
                    [](const Delivery &delivery) { return is_pending(delivery.status); })) {
        return failure(ErrorCode::State, "Resolve or cancel pending deliveries before archiving.");
    }
    auto &jobs = opened.store.database().jobs;
    // The position is recovered from the job pointer's offset into the vector's data.
    jobs.erase(jobs.begin() + (opened.job - jobs.data()));
    TRY(opened.store.save());
    return json{{"archived", true}};
}

Result poll_delivery(const OperationEnv &env, const std::string &id, std::uint64_t index,
                     const Credentials &credentials, bool confirmed, const NetworkConfig &network) {
    // Confirmation is checked before the history is even opened.
    if (!confirmed) {
        return failure(ErrorCode::Confirmation, "Confirm the remote status check.");
    }
    auto opened = TRY(open_job(env, id));
    Job &job = *opened.job;
    if (index >= job.deliveries.size()) {
        return failure(ErrorCode::Invalid, "Choose a valid delivery.");
    }
    Delivery &delivery = job.deliveries[index];
    if (delivery.target.platform != Platform::Webhook ||
        (delivery.status != Status::Accepted && delivery.status != Status::Unknown)) {
        return failure(ErrorCode::State,
                       "Only accepted or uncertain Webhook deliveries can be checked.");
    }
    const Target target = delivery.target;
    std::optional<Delivery> outcome;
    if (env.services.webhook_status) {
        outcome = env.services.webhook_status(DeliveryContext{job, target, credentials, network},
                                              delivery);
    }
    // With no service, or an Unknown answer, the status stays as it was and only the message
    // changes; the job is saved either way.
    if (!outcome || outcome->status == Status::Unknown) {
        delivery.message = "Status could not be verified. Check the destination before retrying.";
    } else {
        // The stored target is pinned, as in run_next.
        outcome->target = target;
        delivery = std::move(*outcome);
    }
    return saved_job(opened.store, job);
}

} // namespace quorvello::publisher
