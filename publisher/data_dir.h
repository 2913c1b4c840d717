#pragma once

#include <expected>
#include <filesystem>

#include "publisher/error.h"

namespace quorvello::publisher {

/// The Publisher data directory: the value of QUORVELLO_PUBLISHER_DATA_DIR when set (used
/// unchanged), else `publisher-v1` in the per-user data folder of the bundle identifier,
/// `$XDG_DATA_HOME/app.quorvello.desktop/` (default `~/.local/share/app.quorvello.desktop/`).
/// Fails with "Publisher profile is unavailable." when no per-user folder can be determined.
/// Nothing is created here.
std::expected<std::filesystem::path, PublishError> default_data_dir();

/// Creates `data_dir` and any missing parents (done before each request is handed to the
/// engine). Fails with "Could not create Publisher storage." (storage).
std::expected<void, PublishError> create_data_dir(const std::filesystem::path &data_dir);

} // namespace quorvello::publisher
