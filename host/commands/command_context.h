#pragma once

#include "host/channel/command.h"
#include "host/state/host_state.h"
#include "platform/dialogs.h"

#include <functional>
#include <vector>

namespace quorvello::host::commands {

/// What the commands may reach: the shared state, the dialogs, and the app's own exit.
struct CommandContext {
    HostState& state;
    platform::Dialogs& dialogs;
    std::function<void()> close_app;
};

/// `close_app`.
std::vector<channel::Command> app_commands(CommandContext& context);
/// `new_document`, `open_document`, `save_document`, `reload_document`, `document_changed`.
std::vector<channel::Command> document_commands(CommandContext& context);
/// `pending_open`, `resolve_open`.
std::vector<channel::Command> open_request_commands(CommandContext& context);

/// `publisher_request`, `publisher_open_editor`.
std::vector<channel::Command> publisher_commands(CommandContext& context);

/// Every command of the channel, in one table.
std::vector<channel::Command> command_table(CommandContext& context);

} // namespace quorvello::host::commands
