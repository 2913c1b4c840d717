#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace quorvello::host::output {

inline constexpr std::string_view kFolderUnavailableMessage = "The output folder is unavailable.";
inline constexpr std::string_view kChooseFolderMessage = "Choose an output folder.";
inline constexpr std::string_view kFolderGoneMessage = "The output folder is no longer available.";

/// The canonical form of a folder just chosen for output: "The output folder is
/// unavailable." when it does not resolve, "Choose an output folder." when it is not a
/// directory.
[[nodiscard]] std::expected<std::filesystem::path, std::string>
output_folder(const std::filesystem::path &folder);

/// Checks a folder chosen earlier (`stored`, canonical) before a write into it: "The output
/// folder is no longer available." when it no longer resolves, now resolves elsewhere (it was
/// renamed, or a link on its way changed) or is no longer a directory.
[[nodiscard]] std::expected<void, std::string>
still_output_folder(const std::filesystem::path &stored);

} // namespace quorvello::host::output
