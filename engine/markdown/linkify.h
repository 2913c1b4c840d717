#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quorvello::markdown {

/// A bare address found in text: the bytes [start, end), the address to link to (with
/// "http://" or "mailto:" added when the text has no scheme) and the text to show.
struct LinkMatch {
    std::size_t start = 0;
    std::size_t end = 0;
    std::string url;
    std::string text;
};

/// Remembers, across the scans of one piece of text, where the closing bracket or quote
/// after an opening one lies, so that a run of opening brackets costs one scan, not one
/// per bracket. Positions are offsets into that one text; use a fresh memo per text.
struct PathMemo {
    struct Entry {
        std::size_t from = static_cast<std::size_t>(-1);
        std::size_t stop = 0;
        std::size_t found = static_cast<std::size_t>(-1);
    };
    Entry entries[5];
};

/// Finds bare addresses in plain text, in order, without overlaps: web addresses with a
/// scheme (http, https, ftp), host names ending in a well-known top-level domain (with an
/// optional port and path), and e-mail addresses.
/// `before` is the character that precedes `text` in the source (0 at the start of a line
/// or after markup that separates words).
[[nodiscard]] std::vector<LinkMatch> find_links(std::string_view text, char32_t before = 0);

/// Length of a web scheme ("http", "https" or "ftp", any case) that ends `text` and starts a
/// word, or 0.
[[nodiscard]] std::size_t scheme_before(std::string_view text) noexcept;

/// Length of the address starting at `text[pos]` with a web scheme and "://", or 0. A
/// trailing run of '*' is not part of it.
[[nodiscard]] std::size_t match_scheme_link(std::string_view text, std::size_t pos, PathMemo &memo);

/// The text shown for an address: percent-escapes that stand for ordinary characters
/// (not URL delimiters) decoded when they form valid UTF-8.
[[nodiscard]] std::string link_display_text(std::string_view url);

} // namespace quorvello::markdown
