#pragma once

#include "host/app_context.h"
#include "host/shell/web_view.h"

#include <span>
#include <string>

namespace quorvello::host::shell {

/// Runs the desktop app: single instance, the window "main" with its web view, the command
/// channel, and the close handshake. Returns the process exit status.
int run_desktop_app(AppContext &context, const char *program,
                    std::span<const std::string> arguments_after_program);

} // namespace quorvello::host::shell
