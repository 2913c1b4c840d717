#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/files/write_file.h"
#include "publisher/error.h"
#include "publisher/remote.h"

namespace quorvello::publisher {

/// Whether the caller may reach the network (and may honour `confirmed`).
enum class NetworkAccess { Denied, Allowed };

/// Answers one publishing request {op, …} against the history in `data_dir`, which must
/// exist. Arguments are decoded in a fixed order before the operation runs; nothing is
/// written to disk by a request that fails while decoding. Secrets in the request
/// (credentials, Webhook secrets, proxy password) are used for this request only and never
/// written anywhere.
std::expected<nlohmann::json, PublishError> handle_request(const std::filesystem::path &data_dir,
                                                           const nlohmann::json &request,
                                                           NetworkAccess network);

/// The same with the file-system steps and the remote services given explicitly (tests, and
/// the modules that plug in network deliveries).
std::expected<nlohmann::json, PublishError> handle_request(const std::filesystem::path &data_dir,
                                                           const nlohmann::json &request,
                                                           NetworkAccess network,
                                                           const platform::FileSteps &file_steps,
                                                           const RemoteServices &services);

/// The answer of {"op": "list"} with every submission's "markdown" left out, under the same
/// lock and checks; the snapshots are never held in memory (a full history is about 25 MiB).
std::expected<nlohmann::json, PublishError>
list_history_summary(const std::filesystem::path &data_dir);

/// Writes a result compactly (keys already in ascending byte order). Fails with "Could not
/// encode publishing result." (invalid) when it holds text that is not valid UTF-8.
std::expected<std::string, PublishError> encode_result(const nlohmann::json &result);

} // namespace quorvello::publisher
