#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvello::host::images {

/// Longest relative source, in bytes.
inline constexpr std::size_t kMaxSourceLength = 1'024;
/// Bytes of all the images one request returns together.
inline constexpr std::size_t kMaxRequestBytes = 4'000'000;

/// One answer: the source as asked and the image's bytes, or nothing.
using ImageAnswer = std::pair<std::string, std::optional<std::string>>;

/// The bytes of the image `source` names inside `folder`, or nothing when the source is
/// refused (too long; "#", ":", "?" or "\"; absolute; a component other than a plain name or
/// "."), does not resolve, resolves outside the folder's canonical path (symbolic links are
/// followed first, so a link leading out is refused) or is not a readable relative image.
[[nodiscard]] std::optional<std::string> read_relative_image(const std::filesystem::path &folder,
                                                             std::string_view source);

/// One answer per source, in order, for the document at `document` (none for an untitled
/// draft, which gets nothing for every source). Once the returned bytes would pass
/// 4,000,000 in all, that image and every later one is nothing. Reads one file at a time.
[[nodiscard]] std::vector<ImageAnswer>
read_relative_images(const std::optional<std::filesystem::path> &document,
                     const std::vector<std::string> &sources);

} // namespace quorvello::host::images
