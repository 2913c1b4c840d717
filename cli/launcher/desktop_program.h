#pragma once

#include <string>
#include <string_view>

namespace quorvello::launcher {

/// The window program's file name. It is installed in the same folder as the `quorvello`
/// command (and built there): the desktop app with GTK and WebKitGTK, which the command runs for
/// every face but `convert` and `publisher`.
inline constexpr std::string_view kDesktopFileName = "quorvello-desktop";

/// The window program beside `program`, an absolute path ("/usr/bin/quorvello" →
/// "/usr/bin/quorvello-desktop"). Empty when `program` names no folder.
[[nodiscard]] std::string desktop_beside(std::string_view program);

/// Replaces this process (same process id, same arguments, `argv[0]` included) with the window
/// program beside the running executable (/proc/self/exe, links resolved). Returns only when it
/// could not be run, with the sentence that says so.
[[nodiscard]] std::string exec_desktop(char **argv);

} // namespace quorvello::launcher
