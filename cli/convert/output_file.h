#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorvello::convert {

inline constexpr std::string_view kExistsMessage =
    "An output with that name already exists. Choose another folder.";
inline constexpr std::string_view kNotSavedMessage =
    "Output could not be saved. Check folder permissions and free space.";
inline constexpr std::string_view kFolderUnavailableMessage = "The output folder is unavailable.";
inline constexpr std::string_view kChooseFolderMessage = "Choose an output folder.";

/// The extension written for an output format (md, txt, pdf, html, docx, xlsx, pptx, json,
/// images → zip), or nothing for any other value.
[[nodiscard]] std::optional<std::string_view> output_extension(std::string_view format);

/// The converted file's name for a source `name` and `format`: the source's stem (its name
/// without the last extension; "Document" when it is not valid UTF-8), at most its first 100
/// characters, control characters and `/ \ : * ? " < > |` replaced by "_", dots and spaces
/// removed from both ends, "Document" when nothing is left; then "-converted." and the
/// extension. Fails with "Choose a supported output format." for an unknown format.
[[nodiscard]] std::expected<std::string, std::string>
conversion_output_name(std::string_view name, std::string_view format);

/// The canonical form of an output folder: "The output folder is unavailable." when it does
/// not resolve, "Choose an output folder." when it is not a directory.
[[nodiscard]] std::expected<std::filesystem::path, std::string>
output_folder(const std::filesystem::path &folder);

/// Writes `bytes` as `folder`/`name` without ever replacing a file: through a temporary file
/// in the folder, flushed to stable storage, then renamed without replacing. Fails with
/// "Output exceeds 16 MiB.", "An output with that name already exists. Choose another
/// folder." or "Output could not be saved. Check folder permissions and free space.", and
/// then leaves neither the output nor a temporary file behind. Answers the written path.
[[nodiscard]] std::expected<std::filesystem::path, std::string>
write_new_file(const std::filesystem::path &folder, std::string_view name,
               std::span<const std::uint8_t> bytes);

} // namespace quorvello::convert
