#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace quorvello::documents {

/// Replaces (or creates) `target` with `bytes` in one step: a temporary file ".tmp" + 6 random
/// characters in the target's folder (the current folder when it has none) gets all bytes and
/// is flushed to stable storage, then renamed over `target`. An existing file's permission
/// bits (rwx) are kept; a new file gets 0666 less the umask. On failure the temporary file is
/// removed, `target` is untouched, and the error is the system's text as a sentence.
/// Does not sync the folder: call sync_folder after it.
std::expected<void, std::string> replace_file(const std::filesystem::path &target,
                                              std::string_view bytes);

/// Flushes the folder holding `target`, so the rename itself survives a power loss.
std::expected<void, std::string> sync_folder(const std::filesystem::path &target);

/// The folder a path lives in: its parent, or "." when it has none.
std::filesystem::path folder_of(const std::filesystem::path &path);

} // namespace quorvello::documents
