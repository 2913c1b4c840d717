#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace quorvello::platform {

/// Opens `path` (a file or a folder) in the user's default application for its type, without
/// waiting for it. The path becomes a file:// address built by the system library, one
/// argument, never a shell string. Error = the system's reason as text.
[[nodiscard]] std::expected<void, std::string> open_file(const std::filesystem::path &path);

} // namespace quorvello::platform
