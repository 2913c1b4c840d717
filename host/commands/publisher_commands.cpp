#include "host/commands/command_context.h"

#include "engine/jobs/result.h"
#include "host/channel/wire.h"
#include "platform/open_in_browser.h"
#include "publisher/data_dir.h"
#include "publisher/editor_address.h"
#include "publisher/endpoints.h"
#include "publisher/engine.h"
#include "publisher/plain_text.h"

namespace quorvello::host::commands {
namespace {

/// A small answer travels as the JSON value; a large one (a full history is tens of
/// megabytes) as its JSON text in bytes, which travels beside the reply's JSON text and is
/// decoded by the page with one JSON.parse instead of the bridge's value conversion.
channel::CommandResult publisher_answer(const nlohmann::json &result) {
    auto encoded = publisher::encode_result(result);
    if (!encoded) {
        return std::unexpected(encoded.error().message);
    }
    if (encoded->size() < channel::kLargeValueBytes) {
        return result;
    }
    return channel::byte_array_value(*encoded);
}

/// The data directory, created when missing.
std::expected<std::filesystem::path, std::string> data_directory() {
    auto data_dir = publisher::default_data_dir();
    if (!data_dir) {
        return std::unexpected(data_dir.error().message);
    }
    if (auto created = publisher::create_data_dir(*data_dir); !created) {
        return std::unexpected(created.error().message);
    }
    return std::move(*data_dir);
}

/// Runs one engine request in the data directory, creating it first.
std::expected<nlohmann::json, std::string> engine_request(const nlohmann::json &request) {
    const auto data_dir = TRY(data_directory());
    auto result = publisher::handle_request(data_dir, request, publisher::NetworkAccess::Allowed);
    if (!result) {
        return std::unexpected(result.error().message);
    }
    return std::move(*result);
}

/// The engine's job list without each snapshot's Markdown: a full history is about 25 MiB,
/// most of it Markdown the page shows only when a snapshot is opened or copied. The engine
/// drops it while parsing: building and freeing 25 MiB of strings on a worker thread, whose
/// memory is handed back to the system after each call, cost more than the parse itself.
channel::CommandResult history_summary() {
    const auto data_dir = TRY(data_directory());
    auto jobs = publisher::list_history_summary(data_dir);
    if (!jobs) {
        return std::unexpected(jobs.error().message);
    }
    return publisher_answer(*jobs);
}

/// One job's Markdown, as UTF-8 bytes.
channel::CommandResult snapshot_markdown(const std::string &id) {
    const auto jobs = TRY(engine_request({{"op", "list"}}));
    for (const auto &job : jobs) {
        const auto submission = job.find("submission");
        if (submission == job.end() || !submission->is_object() ||
            submission->value("id", std::string()) != id) {
            continue;
        }
        return channel::byte_array_value(submission->value("markdown", std::string()));
    }
    return std::unexpected("Publishing job was not found.");
}

} // namespace

std::vector<channel::Command> publisher_commands(CommandContext &) {
    using channel::ArgumentType;
    using channel::CommandResult;
    using channel::Runs;
    return {
        {.name = "publisher_request",
         .runs = Runs::Blocking,
         .arguments = {{"request", ArgumentType::Object}},
         .result = "unknown",
         // Only the message of a publishing error crosses to the page, never its code.
         .run = [](const channel::Arguments &arguments) -> CommandResult {
             return publisher_answer(TRY(engine_request(arguments.json("request"))));
         },
         .failure_message = "Publisher worker stopped. Check the platform before retrying."},
        {.name = "publisher_open_editor",
         .runs = Runs::Direct,
         .arguments = {{"platform", ArgumentType::String},
                       {"endpoint", ArgumentType::NullableString}},
         .result = "null",
         .run = [](const channel::Arguments &arguments) -> CommandResult {
             const auto address = TRY(publisher::editor_address(
                 arguments.string("platform"), arguments.nullable_string("endpoint").value_or("")));
             if (!platform::open_in_browser(address)) {
                 return std::unexpected("Could not open the platform editor.");
             }
             return nullptr;
         }},
        {.name = "publisher_history",
         .runs = Runs::Blocking,
         .arguments = {},
         .result = "unknown",
         .run = [](const channel::Arguments &) -> CommandResult { return history_summary(); },
         .failure_message = "Publisher worker stopped. Check the platform before retrying."},
        {.name = "publisher_snapshot",
         .runs = Runs::Blocking,
         .arguments = {{"id", ArgumentType::String}},
         .result = "Uint8Array",
         .run = [](const channel::Arguments &arguments) -> CommandResult {
             return snapshot_markdown(arguments.string("id"));
         },
         .failure_message = "Publisher worker stopped. Check the platform before retrying."},
        {.name = "publisher_plain_text",
         .runs = Runs::Blocking,
         .arguments = {{"markdown", ArgumentType::String}},
         .result = "string",
         .run = [](const channel::Arguments &arguments) -> CommandResult {
             const std::string &markdown = arguments.string("markdown");
             if (markdown.size() > publisher::kMaxPlainTextSourceBytes) {
                 return std::unexpected("Content exceeds 256 KiB.");
             }
             auto text = publisher::plain_text_of_markdown(markdown);
             if (!text) {
                 return std::unexpected(text.error());
             }
             return std::move(*text);
         }},
        {.name = "publisher_route_check_site",
         .runs = Runs::Direct,
         .arguments = {},
         .result = "string",
         .run = [](const channel::Arguments &) -> CommandResult {
             return publisher::route_check_site();
         }},
    };
}

} // namespace quorvello::host::commands
