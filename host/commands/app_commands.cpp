#include "host/commands/command_context.h"

namespace quorvello::host::commands {

std::vector<channel::Command> app_commands(CommandContext &context) {
    return {
        {.name = "close_app",
         .runs = channel::Runs::Direct,
         .arguments = {},
         .result = "null",
         // Protecting unsaved text is the page's job; the host ends at once.
         .run = [&context](const channel::Arguments &) -> channel::CommandResult {
             context.close_app();
             return nullptr;
         }},
    };
}

} // namespace quorvello::host::commands
