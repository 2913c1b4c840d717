#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quorvello::documents {

/// The Writer document as the host knows it on disk. Plain data: the host guards the one
/// instance with its own lock. After open, reload or a successful save, text == disk_bytes.
/// The untitled draft (start-up, `new_document`) has empty text, no disk bytes and no path.
struct Session {
    /// The text last loaded or saved, in the file's own line-ending style (UTF-8).
    std::string text;
    /// Exactly the bytes last read from or written to the file; empty for a draft.
    std::string disk_bytes;
    /// Canonical path of the file; absent for an untitled draft.
    std::optional<std::filesystem::path> path;
};

} // namespace quorvello::documents
