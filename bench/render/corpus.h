#pragma once

#include <cstddef>
#include <string>

namespace quorvello::bench {

/// A deterministic Markdown document of about `bytes` bytes that looks like real writing:
/// sections, paragraphs with emphasis, links, code spans and equations, lists, quotes,
/// fenced code and tables. No data URLs.
std::string realistic_markdown(std::size_t bytes);

} // namespace quorvello::bench
