#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>

namespace quorvello::host::images {

/// Largest picked image (20 MiB), in bytes.
inline constexpr std::size_t kMaxPickedImageBytes = 20u * 1024 * 1024;

/// Which rules an image file is read under: a picture next to the document (at most the
/// preview's render::kMaxWriterImageBytes, 750,000 bytes; PNG or JPEG) or one the user picked
/// to insert (20 MiB, PNG, JPEG or WebP).
enum class ImageUse { Relative, Picked };

/// Reads `path` as an image for `use`: a regular file (never through a symbolic link) of at
/// most the use's size, starting with an accepted signature. Error = the user-facing sentence.
[[nodiscard]] std::expected<std::string, std::string>
read_image_file(const std::filesystem::path &path, ImageUse use);

} // namespace quorvello::host::images
