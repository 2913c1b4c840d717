#pragma once

#include <cstddef>

namespace quorvello::documents {

/// The largest document read or written: 10 MiB. A file of one byte more is refused.
inline constexpr std::size_t kMaxDocumentBytes = 10 * 1024 * 1024;

/// The name shown for a document without a path, and the save dialog's default name.
inline constexpr const char *kUntitledName = "Untitled.md";

inline constexpr const char *kTooLargeMessage = "Files larger than 10 MiB are not supported yet.";
inline constexpr const char *kNotRegularFileMessage = "Choose a regular text file.";
inline constexpr const char *kNoFileNameMessage = "Choose a file name.";
inline constexpr const char *kChangedOutsideMessage =
    "The file changed outside Quorvello. Use Save as to keep your draft.";
inline constexpr const char *kSymlinkMessage =
    "Saving through a symbolic link is not supported. Choose another location.";
inline constexpr const char *kReloadDraftMessage = "Save this draft before reloading from disk.";

} // namespace quorvello::documents
