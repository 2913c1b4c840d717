#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/files/write_file.h"
#include "publisher/credentials.h"
#include "publisher/error.h"
#include "publisher/model.h"
#include "publisher/network_config.h"
#include "publisher/remote.h"

namespace quorvello::publisher {

/// What every history operation works with.
struct OperationEnv {
    std::filesystem::path data_dir;
    const platform::FileSteps &file_steps = platform::system_file_steps();
    const RemoteServices &services = default_remote_services();
};

/// Each operation opens the history (taking its lock), works, saves after every change and
/// releases the lock when it returns. Jobs are looked up by submission id; "Publishing job
/// was not found." (not_found) when absent.

/// The stored jobs, newest first.
std::expected<nlohmann::json, PublishError> list_jobs(const OperationEnv &env);

/// The stored jobs as list_jobs() answers them, each submission without its "markdown".
std::expected<nlohmann::json, PublishError> list_job_summaries(const OperationEnv &env);

/// Validates and queues a snapshot; the same id with identical content returns the stored job.
std::expected<nlohmann::json, PublishError> submit_job(const OperationEnv &env,
                                                       Submission submission);

/// Runs the first queued delivery of the job, saving its `sending` mark before anything is
/// sent. Remote modes need `confirmed`.
std::expected<nlohmann::json, PublishError> run_next(const OperationEnv &env, const std::string &id,
                                                     const Credentials &credentials, bool confirmed,
                                                     const NetworkConfig &network);

/// Turns every queued delivery of the job into `cancelled`; saves even when nothing changed.
std::expected<nlohmann::json, PublishError> cancel_job(const OperationEnv &env,
                                                       const std::string &id);

/// Queues a failed or cancelled delivery again.
std::expected<nlohmann::json, PublishError>
retry_delivery(const OperationEnv &env, const std::string &id, std::uint64_t index);

/// Marks an unknown or needs-review delivery as reviewed by the user.
std::expected<nlohmann::json, PublishError>
mark_reviewed(const OperationEnv &env, const std::string &id, std::uint64_t index);

/// Deletes a job none of whose deliveries is pending; answers {"archived": true}.
std::expected<nlohmann::json, PublishError> archive_job(const OperationEnv &env,
                                                        const std::string &id);

/// Sends a status request for an accepted or uncertain Webhook delivery.
std::expected<nlohmann::json, PublishError>
poll_delivery(const OperationEnv &env, const std::string &id, std::uint64_t index,
              const Credentials &credentials, bool confirmed, const NetworkConfig &network);

} // namespace quorvello::publisher
