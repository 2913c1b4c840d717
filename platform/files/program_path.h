#pragma once

#include <string>
#include <string_view>

namespace quorvello::platform {

/// The running executable's absolute path (the link text of /proc/self/exe, so links are
/// resolved); empty when it cannot be read.
[[nodiscard]] std::string running_program();

/// The file `name` in the folder of `program`, an absolute path ("/usr/bin/quorvello" and
/// "quorvello-desktop" → "/usr/bin/quorvello-desktop"). Empty when `program` names no folder.
[[nodiscard]] std::string beside_program(std::string_view program, std::string_view name);

} // namespace quorvello::platform
