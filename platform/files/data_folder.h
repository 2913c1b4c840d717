#pragma once

#include <expected>
#include <filesystem>
#include <optional>

namespace quorvello::platform {

/// The per-user base folder for data: `$XDG_DATA_HOME` when it is an absolute path (a relative
/// or empty value is ignored, as the XDG base-directory rules say), else `.local/share` in the
/// user's home. The home is `$HOME` when it is an absolute path, else the home folder of the
/// account in the user database. Nullopt when neither gives a home.
[[nodiscard]] std::optional<std::filesystem::path> user_data_home();

/// The same for cache files: `$XDG_CACHE_HOME` when absolute, else `.cache` in the home.
[[nodiscard]] std::optional<std::filesystem::path> user_cache_home();

/// This program's own data folder, user_data_home() / the bundle identifier. Every part of the
/// program that keeps data per user (the web view's storage, the Publisher's history) lives
/// under it, so they always agree on where that is.
[[nodiscard]] std::optional<std::filesystem::path> app_data_folder();

/// This program's own cache folder, user_cache_home() / the bundle identifier.
[[nodiscard]] std::optional<std::filesystem::path> app_cache_folder();

/// Creates `folder` and any missing folders above it, each new one readable by its owner
/// only (0700); folders that exist already keep their permissions. Succeeds when `folder` is
/// a folder afterwards; otherwise answers the errno of the step that failed (ENOTDIR when a
/// file is in the way).
[[nodiscard]] std::expected<void, int> create_private_folder(const std::filesystem::path &folder);

} // namespace quorvello::platform
