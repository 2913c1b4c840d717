#pragma once

#include <expected>
#include <filesystem>

#include "publisher/error.h"

namespace quorvello::publisher {

/// The Publisher data directory: the value of QUORVELLO_PUBLISHER_DATA_DIR when set (used
/// unchanged), else `publisher-v1` in the program's per-user data folder
/// (platform::app_data_folder(), the same folder the desktop app keeps its web data in).
/// Fails with "Publisher profile is unavailable." when no per-user folder can be determined.
/// Nothing is created here.
std::expected<std::filesystem::path, PublishError> default_data_dir();

/// Creates `data_dir` and any missing parents, each new folder readable by its owner only
/// (0700); done before each request is handed to the engine. Fails with "Could not create
/// Publisher storage." (storage).
std::expected<void, PublishError> create_data_dir(const std::filesystem::path &data_dir);

} // namespace quorvello::publisher
