#pragma once

#include "engine/import/dispatch.h"

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvello::host::output {

inline constexpr std::string_view kUnreadableMessage =
    "Could not read this file. Check its size, format and permissions.";
inline constexpr std::string_view kNotUtf8Message = "Choose a UTF-8 text file.";
inline constexpr std::string_view kTooManyFilesMessage = "Choose up to 8 files per batch.";
inline constexpr std::string_view kBatchTooLargeMessage =
    "The selected files exceed the 32 MiB batch limit.";
inline constexpr std::size_t kMaxBatchFiles = 8;
inline constexpr std::size_t kMaxBatchBytes = 32 * 1'048'576;

/// Reads one file the way the app's pickers do: the kind by lower-cased extension, the
/// size limit of that extension (md/markdown/mdown/pdf/images/xlsx/pptx 8 MiB, docx 2 MiB,
/// txt/htm/html 500,000 bytes; any other extension is refused), text kinds checked as UTF-8
/// with every leading U+FEFF removed. The file is opened without following a symbolic link
/// and without waiting (O_NOFOLLOW | O_NONBLOCK), and the opened descriptor must be a regular
/// file, so neither a link nor a FIFO or device put in its place can be read or make the call
/// hang. The buffer is sized from the file; reading stops one byte past the limit. A file that
/// cannot be read comes back with kind "unknown", no text or bytes, and `error` set to "Could
/// not read this file. Check its size, format and permissions." or "Choose a UTF-8 text
/// file.".
[[nodiscard]] imports::ImportSource read_import_source(const std::filesystem::path &path);

/// Reads several files like the Converter's picker, in the given order: more than 8 fails
/// with "Choose up to 8 files per batch." before any is read; a file that cannot be read
/// becomes its "unknown" entry; once the texts and bytes together pass 32 MiB the call fails
/// with "The selected files exceed the 32 MiB batch limit.".
[[nodiscard]] std::expected<std::vector<imports::ImportSource>, std::string>
read_import_sources(std::span<const std::filesystem::path> paths);

} // namespace quorvello::host::output
