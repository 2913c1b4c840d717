#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>

namespace quorvello::platform {

/// How long show_in_folder() waits for a file manager to answer before it opens the folder
/// itself.
inline constexpr std::chrono::milliseconds kFileManagerTimeout{3000};

/// Shows `path` selected in its folder, without waiting for the file manager to close: the
/// session bus's file manager is asked to show the item (its file:// address); when no file
/// manager answers in time, the folder itself opens in its default application, as
/// open_file() would. Error = the system's reason as text when the folder cannot be opened
/// either.
[[nodiscard]] std::expected<void, std::string> show_in_folder(const std::filesystem::path &path);

} // namespace quorvello::platform
