#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace quorvello::host::output {

inline constexpr std::string_view kExistsMessage =
    "An output with that name already exists. Choose another folder.";
inline constexpr std::string_view kNotSavedMessage =
    "Output could not be saved. Check folder permissions and free space.";
inline constexpr std::string_view kOutputTooLargeMessage = "Output exceeds 16 MiB.";

/// Why an output file was not written; each caller words it for its own workspace.
enum class OutputWriteFailure {
    TooLarge, ///< more than 16 MiB of bytes
    Exists,   ///< a file (or anything else) already has the target's name
    NotSaved, ///< any other failure: permissions, a full disk, a missing folder
};

/// Writes `bytes` as the new file `target` and never replaces anything: more than 16 MiB is
/// refused first; then a temporary file (".tmp" and six random characters) in the target's
/// folder gets every byte, is flushed to stable storage, takes the target's name with a
/// no-replace rename, and the folder is flushed. On every failure the folder is left without
/// the target (an existing one untouched) and without the temporary file. The new file gets
/// rw-r--r-- less the umask.
[[nodiscard]] std::expected<void, OutputWriteFailure>
write_output_file(const std::filesystem::path &target, std::span<const std::uint8_t> bytes);

/// write_output_file() of `folder`/`name` with the Converter's sentences: "Output exceeds
/// 16 MiB.", "An output with that name already exists. Choose another folder.", "Output could
/// not be saved. Check folder permissions and free space.". Answers the written path.
[[nodiscard]] std::expected<std::filesystem::path, std::string>
write_conversion_file(const std::filesystem::path &folder, std::string_view name,
                      std::span<const std::uint8_t> bytes);

} // namespace quorvello::host::output
