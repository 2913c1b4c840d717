#include "host/commands/command_context.h"

#include "engine/jobs/result.h"
#include "platform/open_in_browser.h"
#include "publisher/data_dir.h"
#include "publisher/editor_address.h"
#include "publisher/engine.h"

namespace quorvello::host::commands {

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
             const auto data_dir = publisher::default_data_dir();
             if (!data_dir) {
                 return std::unexpected(data_dir.error().message);
             }
             if (auto created = publisher::create_data_dir(*data_dir); !created) {
                 return std::unexpected(created.error().message);
             }
             auto result = publisher::handle_request(*data_dir, arguments.json("request"),
                                                     publisher::NetworkAccess::Allowed);
             if (!result) {
                 return std::unexpected(result.error().message);
             }
             return std::move(*result);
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
    };
}

} // namespace quorvello::host::commands
