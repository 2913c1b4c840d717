// quorvello_command_list: prints the page's declaration of the host's command table
// (the text of ui/lib/host-commands.ts). Nothing runs: the table is only built to be read.
#include "host/commands/command_context.h"
#include "host/commands/command_list.h"
#include "platform/scripted_dialogs.h"

#include <cstdio>

int main() {
    quorvello::host::HostState state;
    quorvello::platform::ScriptedDialogs dialogs{{}};
    quorvello::host::commands::CommandContext context{state, dialogs, [] {}};
    const std::string text = quorvello::host::commands::command_list_typescript(
        quorvello::host::commands::command_table(context));
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
        std::fflush(stdout) != 0) {
        std::fputs("quorvello_command_list: the declaration could not be written.\n", stderr);
        return 1;
    }
    return 0;
}
