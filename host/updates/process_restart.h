#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorvello::host::updates {

/// The program a restart runs, from the running executable's link text (/proc/self/exe): an
/// update replaces the file, which the kernel then reports with " (deleted)" appended, and a
/// restart must run the new file at that path, not the old one still in memory.
[[nodiscard]] std::string program_to_restart(std::string_view executable_link);

/// The program a restart would run (resolved as above), or empty when it cannot be read or
/// is not an executable file, so that a restart can be refused before the window closes.
[[nodiscard]] std::string restartable_program();

/// Replaces this process with the program at the running executable's path (resolved as
/// above), given `arguments` (the original command line, argv[0] included). Returns only when
/// that fails.
void restart_process(const std::vector<std::string> &arguments);

} // namespace quorvello::host::updates
