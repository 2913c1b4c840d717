#pragma once

#include "host/channel/command.h"

#include <string>
#include <vector>

namespace quorvello::host::commands {

/// Where the page's declaration of the command table lives, relative to the repository.
inline constexpr const char *kCommandListPath = "ui/lib/host-commands.ts";

/// The TypeScript module that declares `commands` for the page: one `HostCommands` entry per
/// command, in table order, with its arguments (an optional one marked `?`) and its declared
/// result. The named types the results use are imported from `./host`. The same table always
/// gives the same text, byte for byte; `ui/lib/host-commands.ts` must equal it for the real
/// table (a host test compares them).
[[nodiscard]] std::string command_list_typescript(const std::vector<channel::Command> &commands);

} // namespace quorvello::host::commands
