/*
 * Serves queued requests to open a document. pending_open shows the oldest request's id and file
 * name. resolve_open takes that request only when its id still matches the front of the queue,
 * then loads and installs the file if it was accepted. The request queue and the session are
 * locked separately and never together, and each lock failure has its own sentence.
 */
#include "host/commands/command_context.h"
#include "host/documents/load.h"
#include "host/documents/opened_document.h"

#include "engine/jobs/result.h"

#include <optional>

namespace quorvello::host::commands {
namespace {

constexpr const char *kRequestsUnavailable = "Document requests are unavailable.";
constexpr const char *kRequestExpired = "This document request has expired.";
constexpr const char *kCouldNotOpen =
    "Could not open this document. Check its size, encoding and permissions.";
constexpr const char *kSessionUnavailable = "Document session is unavailable.";

using channel::CommandResult;

CommandResult pending_open(HostState &state) {
    // Only the front request is shown, and only the file name goes out while the full path stays
    // on the host. An empty queue answers null.
    auto reply = state.requests.with([](Requests &requests) -> nlohmann::json {
        if (requests.queue.empty()) {
            return nullptr;
        }
        const OpenRequest &first = requests.queue.front();
        return {{"id", first.id}, {"name", first.path.filename().string()}};
    });
    if (!reply) {
        return std::unexpected(kRequestsUnavailable);
    }
    return std::move(*reply);
}

/// Removes the oldest request when it has `id`; its path, or the reason it cannot be taken.
std::expected<std::filesystem::path, std::string> take_request(HostState &state, std::uint64_t id) {
    // The check and the removal happen under one lock, so two resolves of the same id cannot both
    // take the request.
    auto taken =
        state.requests.with([id](Requests &requests) -> std::optional<std::filesystem::path> {
            // Only the front can be taken: a stale id or an empty queue reports the request as
            // expired, without searching the rest of the queue.
            if (requests.queue.empty() || requests.queue.front().id != id) {
                return std::nullopt;
            }
            std::filesystem::path path = std::move(requests.queue.front().path);
            requests.queue.pop_front();
            return path;
        });
    if (!taken) {
        return std::unexpected(kRequestsUnavailable);
    }
    if (!*taken) {
        return std::unexpected(kRequestExpired);
    }
    return std::move(**taken);
}

CommandResult resolve_open(HostState &state, std::uint64_t id, bool accept) {
    // The Requests lock is released inside take_request before the file is read and the
    // Session lock is taken, so the two are never held together.
    auto path = TRY(take_request(state, id));
    // A declined request has already been removed, so it is not offered again.
    if (!accept) {
        return nullptr;
    }
    // The file is read with no lock held.
    auto loaded = documents::load_document(path);
    if (!loaded) {
        // The detailed reason may name folders of the user; the sentence stays general.
        return std::unexpected(kCouldNotOpen);
    }
    nlohmann::json reply = documents::opened_document(*loaded);
    // The session is replaced only after the load succeeded, so a failed load leaves the current
    // document in place.
    auto installed =
        state.session.with([&](documents::Session &session) { session = std::move(*loaded); });
    // By this point the request is already off the queue, whatever the session lock answers.
    if (!installed) {
        return std::unexpected(kSessionUnavailable);
    }
    return reply;
}

} // namespace

std::vector<channel::Command> open_request_commands(CommandContext &context) {
    using channel::ArgumentType;
    using channel::Runs;
    HostState &state = context.state;
    return {
        {.name = "pending_open",
         .runs = Runs::Direct,
         .arguments = {},
         .result = "OpenRequest | null",
         .run = [&state](const channel::Arguments &) { return pending_open(state); }},
        {.name = "resolve_open",
         .runs = Runs::Blocking,
         .arguments = {{"id", ArgumentType::UnsignedInteger}, {"accept", ArgumentType::Boolean}},
         .result = "OpenedDocument | null",
         .run =
             [&state](const channel::Arguments &arguments) {
                 return resolve_open(state, arguments.unsigned_integer("id"),
                                     arguments.boolean("accept"));
             }},
    };
}

} // namespace quorvello::host::commands
