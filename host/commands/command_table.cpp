/*
 * Builds the whole channel command table. It calls each group's builder with the same context and
 * moves the group's commands into one list, group after group in the order written here.
 */
#include "host/commands/command_context.h"

namespace quorvello::host::commands {

std::vector<channel::Command> command_table(CommandContext &context) {
    std::vector<channel::Command> table;
    for (auto group : {app_commands, document_commands, open_request_commands, publisher_commands,
                       writer_image_commands, preview_commands, paste_commands, output_commands,
                       conversion_commands, update_commands, pdf_preview_commands}) {
        for (channel::Command &command : group(context)) {
            table.push_back(std::move(command));
        }
    }
    return table;
}

} // namespace quorvello::host::commands
