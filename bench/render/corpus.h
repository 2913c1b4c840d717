#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quorvello::bench {

/// A deterministic Markdown document of about `bytes` bytes that looks like real writing:
/// sections, paragraphs with emphasis, links, code spans and equations, lists, quotes,
/// fenced code and tables. No data URLs.
std::string realistic_markdown(std::size_t bytes);

/// A document of about `bytes` bytes made of exactly `blocks` top-level blocks (headings,
/// paragraphs, lists, quotes, fenced code and tables in turn), with no "$" and no image.
std::string block_markdown(std::size_t blocks, std::size_t bytes);

/// A PNG data URL whose header claims `width` × `height` pixels, its payload padded after the
/// header to about `payload_chars` Base64 characters (the checks read headers only).
std::string large_png_data_url(std::uint32_t width, std::uint32_t height,
                               std::size_t payload_chars);

} // namespace quorvello::bench
