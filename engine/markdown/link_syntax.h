#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorvello::markdown {

/// A scanned piece of link syntax: its raw text (escapes not yet removed) and the position
/// just after it.
struct Scanned {
    std::string_view raw;
    std::size_t end = 0;
};

/// Scans a link destination at `pos` (`<…>` or a bare destination with balanced
/// parentheses). The raw text excludes the angle brackets.
[[nodiscard]] std::optional<Scanned> scan_link_destination(std::string_view text, std::size_t pos);
/// Scans a link title at `pos` (`"…"`, `'…'` or `(…)`); the raw text excludes the quotes.
[[nodiscard]] std::optional<Scanned> scan_link_title(std::string_view text, std::size_t pos);
/// Scans a link label `[…]` at `pos` (at most 999 characters inside, no unescaped
/// brackets, not only whitespace); the raw text excludes the brackets.
[[nodiscard]] std::optional<Scanned> scan_link_label(std::string_view text, std::size_t pos);

/// Percent-encodes a destination for output: characters outside the URL-safe set are
/// encoded as UTF-8 bytes, existing `%XX` escapes are kept.
[[nodiscard]] std::string normalize_destination(std::string_view destination);

/// Whether a (normalized) destination passes the dialect's filter: refuses the schemes
/// `javascript:`, `vbscript:`, `file:` and `data:` except `data:image/gif;`, `png;`,
/// `jpeg;` and `webp;`.
[[nodiscard]] bool destination_allowed(std::string_view destination) noexcept;

/// Skips spaces, tabs and at most one line ending starting at `pos`; returns the new
/// position, and whether a line ending was crossed through `crossed_line`.
[[nodiscard]] std::size_t skip_spaces_and_one_newline(std::string_view text, std::size_t pos,
                                                      bool *crossed_line = nullptr) noexcept;

} // namespace quorvello::markdown
