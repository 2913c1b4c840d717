/*
 * Decodes a JSON publishing request, picks the operation by its "op" string and runs it against
 * the history in the data directory. dispatch checks op against operation_names. Each handler then
 * decodes only its own arguments with the small argument helpers, stopping at the first error so
 * later arguments are never examined. The public overloads wrap the data directory, file steps and
 * remote services in one OperationEnv that every operation receives.
 */
#include "publisher/engine.h"

#include <cstdint>
#include <optional>
#include <string>

#include "engine/jobs/result.h"
#include "publisher/capabilities.h"
#include "publisher/credentials.h"
#include "publisher/network_config.h"
#include "publisher/operations.h"
#include "publisher/platform_html.h"

namespace quorvello::publisher {
namespace {

using nlohmann::json;
using Result = std::expected<json, PublishError>;

// Builds the error half of a Result from a code and a user-facing sentence.
std::unexpected<PublishError> failure(ErrorCode code, const char *message) {
    return std::unexpected(PublishError{code, message});
}

// A missing or non-string value reads as empty, so an absent id or markdown is passed on as "" and
// left to the operation.
std::string string_or_empty(const json &request, const char *key) {
    auto it = request.find(key);
    return it != request.end() && it->is_string() ? it->get<std::string>() : std::string();
}

/// A non-negative integer `index`, or nullopt when absent or of another type.
std::optional<std::uint64_t> index_argument(const json &request) {
    auto it = request.find("index");
    if (it == request.end() || !it->is_number_integer()) {
        return std::nullopt;
    }
    // Unsigned storage is taken as is; a signed value is range-checked, so -1 gives nullopt and 3
    // gives 3.
    if (it->is_number_unsigned()) {
        return it->get<std::uint64_t>();
    }
    const auto value = it->get<std::int64_t>();
    return value < 0 ? std::nullopt : std::optional<std::uint64_t>(value);
}

std::expected<Credentials, PublishError> credentials_argument(const json &request) {
    auto it = request.find("credentials");
    // No credentials key means an empty set, not an error; a value that is present but cannot be
    // decoded is rejected.
    if (it == request.end()) {
        return Credentials{};
    }
    auto credentials = credentials_from_json(*it);
    if (!credentials) {
        return failure(ErrorCode::Invalid, "Invalid session credentials.");
    }
    return std::move(*credentials);
}

bool confirmed_argument(const json &request, NetworkAccess network) {
    auto it = request.find("confirmed");
    // True only for a boolean true, and only when the caller has network access; a denied caller's
    // confirmation is ignored.
    return network == NetworkAccess::Allowed && it != request.end() && it->is_boolean() &&
           it->get<bool>();
}

std::expected<NetworkConfig, PublishError> network_argument(const json &request) {
    auto it = request.find("network");
    std::optional<NetworkConfig> network;
    // A missing network key leaves network empty and fails the same way as one that cannot be
    // decoded, so every operation that calls this needs the key.
    if (it != request.end()) {
        network = network_from_json(*it);
    }
    if (!network) {
        return failure(ErrorCode::Network, "Invalid network configuration.");
    }
    // A decoded configuration must also pass validate_network, whose error is returned as is.
    TRY(validate_network(*network));
    return std::move(*network);
}

Result prepare(const json &request) {
    std::string markdown = string_or_empty(request, "markdown");
    // Checked before rendering, so oversized markdown is never rendered; absent markdown renders
    // as empty.
    if (markdown.size() > kMaxMarkdownBytes) {
        return failure(ErrorCode::Limit, "Content exceeds 256 KiB.");
    }
    std::string html = render_platform_html(markdown);
    return json{{"html", std::move(html)}, {"markdown", std::move(markdown)}};
}

Result network_check(const json &request, NetworkAccess access, const RemoteServices &services) {
    // Refused before any argument is decoded when the caller lacks network access.
    if (access != NetworkAccess::Allowed) {
        return failure(ErrorCode::Confirmation,
                       "Network checks are available only in desktop or the explicit native CLI.");
    }
    auto network = TRY(network_argument(request));
    auto it = request.find("target");
    auto target = it == request.end() ? std::nullopt : target_from_json(*it);
    if (!target) {
        return failure(ErrorCode::Invalid, "Choose a platform to check.");
    }
    // Webhook targets have no route to probe and are refused before the services are consulted.
    if (target->platform == Platform::Webhook) {
        return failure(ErrorCode::Network,
                       "Test the workflow with a simulation or its own test endpoint.");
    }
    if (!services.check_route) {
        return failure(ErrorCode::Network, "Could not initialize network routing.");
    }
    return services.check_route(network, *target);
}

Result run_next_request(const OperationEnv &env, const json &request, const std::string &id,
                        NetworkAccess access) {
    // Credentials, then confirmation, then network: the first decoding error is the one reported.
    auto credentials = TRY(credentials_argument(request));
    const bool confirmed = confirmed_argument(request, access);
    auto network = TRY(network_argument(request));
    return run_next(env, id, credentials, confirmed, network);
}

Result poll_request(const OperationEnv &env, const json &request, const std::string &id,
                    NetworkAccess access) {
    auto credentials = TRY(credentials_argument(request));
    // Unlike retry and reviewed, poll requires an index; an absent or negative one fails before
    // the network argument is decoded.
    auto index = index_argument(request);
    if (!index) {
        return failure(ErrorCode::Invalid, "Choose a delivery.");
    }
    auto network = TRY(network_argument(request));
    const bool confirmed = confirmed_argument(request, access);
    return poll_delivery(env, id, *index, credentials, confirmed, network);
}

Result submit_request(const OperationEnv &env, const json &request) {
    auto it = request.find("submission");
    auto submission = it == request.end() ? std::nullopt : submission_from_json(*it);
    if (!submission) {
        return failure(ErrorCode::Invalid, "Invalid publishing snapshot.");
    }
    return submit_job(env, std::move(*submission));
}

Result dispatch(const OperationEnv &env, const json &request, NetworkAccess access) {
    // find is valid only on objects, so a non-object request gets end() and is rejected below.
    auto op_it = request.is_object() ? request.find("op") : request.end();
    if (!request.is_object() || op_it == request.end() || !op_it->is_string()) {
        return failure(ErrorCode::Invalid, "Choose an operation.");
    }
    const auto &op = op_it->get_ref<const std::string &>();
    bool known = false;
    // Names are matched before any branch, so an unknown op fails here; any listed name not
    // handled by the branches below falls through to network_check.
    for (auto name : operation_names()) {
        known = known || name == op;
    }
    if (!known) {
        return failure(ErrorCode::Invalid, "Unknown publishing operation.");
    }
    const std::string id = string_or_empty(request, "id");
    // Capabilities needs neither the id nor the history.
    if (op == "capabilities") {
        return capabilities_document();
    }
    if (op == "list") {
        return list_jobs(env);
    }
    if (op == "cancel") {
        return cancel_job(env, id);
    }
    if (op == "archive") {
        return archive_job(env, id);
    }
    if (op == "prepare") {
        return prepare(request);
    }
    if (op == "submit") {
        return submit_request(env, request);
    }
    if (op == "run_next") {
        return run_next_request(env, request, id, access);
    }
    if (op == "poll") {
        return poll_request(env, request, id, access);
    }
    if (op == "retry") {
        // An absent or negative index becomes index 0.
        return retry_delivery(env, id, index_argument(request).value_or(0));
    }
    if (op == "reviewed") {
        return mark_reviewed(env, id, index_argument(request).value_or(0));
    }
    return network_check(request, access, env.services);
}

} // namespace

Result handle_request(const std::filesystem::path &data_dir, const json &request,
                      NetworkAccess network) {
    // The default overload supplies the system file steps and the default remote services.
    return handle_request(data_dir, request, network, platform::system_file_steps(),
                          default_remote_services());
}

Result handle_request(const std::filesystem::path &data_dir, const json &request,
                      NetworkAccess network, const platform::FileSteps &file_steps,
                      const RemoteServices &services) {
    const OperationEnv env{data_dir, file_steps, services};
    return dispatch(env, request, network);
}

Result list_history_summary(const std::filesystem::path &data_dir) {
    // Builds an env from the directory alone.
    return list_job_summaries(OperationEnv{data_dir});
}

std::expected<std::string, PublishError> encode_result(const json &result) {
    // dump throws on text that is not valid UTF-8; the exception becomes an Invalid error instead
    // of escaping.
    try {
        return result.dump();
    } catch (const json::exception &) {
        return failure(ErrorCode::Invalid, "Could not encode publishing result.");
    }
}

} // namespace quorvello::publisher
