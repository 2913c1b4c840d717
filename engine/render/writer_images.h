#pragma once

#include "engine/markdown/token.h"
#include "engine/render/error.h"
#include "engine/render/preview.h"

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvello::render {

/// Relative pictures asked for in one resolution.
inline constexpr std::size_t kMaxWriterImageSources = 16;
/// Largest picture turned into a data URL, in bytes.
inline constexpr std::size_t kMaxWriterImageBytes = 750'000;

/// One relative image source of a text.
struct WriterImageSource {
    /// The image's source as the parser reports it (the key of the preview's image map).
    std::string written;
    /// `written` percent-decoded, or `written` itself when it does not decode.
    std::string decoded;

    bool operator==(const WriterImageSource &) const = default;
};

/// One answer of the reader: the decoded source it was asked for and the file's bytes, or
/// nothing when that picture could not be had.
using WriterImageAnswer = std::pair<std::string, std::optional<std::string>>;

/// Reads pictures next to the document: given decoded sources, answers one pair per source
/// in the same order, or fails the whole request with a user-facing sentence.
using WriterImageReader = std::function<std::expected<std::vector<WriterImageAnswer>, Error>(
    const std::vector<std::string> &sources)>;

/// URL percent-decoding as browsers' `decodeURIComponent` does it: every `%XX` is decoded,
/// and escapes of bytes above 127 must form complete, valid UTF-8 sequences. Nothing when
/// the text does not decode.
[[nodiscard]] std::optional<std::string> percent_decode(std::string_view text);

/// The relative image sources of `text` (parsed in the preview's dialect), in document order:
/// empty sources and those starting with a scheme (letters then ":") or with "/" dropped,
/// only the first 16 distinct ones kept. Empty when the text holds no "![".
[[nodiscard]] std::vector<WriterImageSource> collect_writer_image_sources(std::string_view text);

/// The relative image sources of a text already parsed in the preview's dialect, by the same
/// rules, from its block `tokens`.
[[nodiscard]] std::vector<WriterImageSource>
collect_writer_image_sources(std::span<const markdown::Token> tokens);

/// The resolution map from the reader's answers: each answer with bytes becomes a data URL
/// (PNG when the first byte is 137, JPEG otherwise) unless it exceeds 750,000 bytes or fails
/// the embedded image check, and every collected source whose decoded form equals the
/// answer's source maps to it. Failing pictures are left out silently.
[[nodiscard]] ImageMap writer_image_map(const std::vector<WriterImageSource> &sources,
                                        const std::vector<WriterImageAnswer> &answers);

/// Collects the relative sources of `text`, asks `read` for their decoded forms (not at all
/// when there are none) and builds the map. Fails only with the reader's own failure.
[[nodiscard]] std::expected<ImageMap, Error> resolve_writer_images(std::string_view text,
                                                                   const WriterImageReader &read);

/// The same resolution for a text already parsed in the preview's dialect, from its block
/// `tokens`.
[[nodiscard]] std::expected<ImageMap, Error>
resolve_writer_images(std::span<const markdown::Token> tokens, const WriterImageReader &read);

/// `text` with every image whose source is a key of `images` rewritten in place as
/// `![label](dataURL "title")` (label backslashes doubled and "]" escaped; the title, with
/// double quotes as "&quot;", only when the image had one). An inline run that is not found
/// verbatim in its source lines keeps its images as written. Pure; never fails.
[[nodiscard]] std::string inline_writer_images(std::string_view text, const ImageMap &images);

} // namespace quorvello::render
