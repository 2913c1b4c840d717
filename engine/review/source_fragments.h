#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quorvello::review {

/// Where a fragment of the source comes from.
enum class FragmentKind { Text, Heading, Table, Code };

/// "text", "heading", "table" or "code".
[[nodiscard]] std::string_view fragment_kind_name(FragmentKind kind);

/// A piece of the source's text of at most 120 code points that the PDF should contain.
struct SourceFragment {
    /// The 1-based source line of the block it came from.
    int line = 1;
    FragmentKind kind = FragmentKind::Text;
    /// The piece as the source has it.
    std::string text;
    /// normalized_text(text); never empty.
    std::string normalized;
};

/// The source's fragments in source order and what could not be compared.
struct SourceFragments {
    std::vector<SourceFragment> fragments;
    /// Equations, images and pieces with a character the PDF font cannot show.
    std::size_t skipped = 0;
    /// Collection stopped at the most fragments allowed.
    bool cut_short = false;
};

/// Most code points in one fragment.
inline constexpr std::size_t kFragmentCodePoints = 120;
/// Most fragments collected from one source.
inline constexpr std::size_t kMaxFragments = 1000;

/// Reads `source` with the exporters' dialect and the math extension: fenced and indented code
/// gives `code` fragments; the text and code pieces of inline content give `heading`, `table`
/// or `text` fragments; each display equation, inline equation and image counts one skipped
/// item. Each piece is cut every 120 code points; a cut whose normalised form is empty is
/// dropped; one holding a non-blank character outside the PDF font's ranges counts as skipped.
/// Collection stops at `max_fragments` and says so. Invalid UTF-8 reads as U+FFFD.
[[nodiscard]] SourceFragments collect_fragments(std::string_view source,
                                                std::size_t max_fragments = kMaxFragments);

} // namespace quorvello::review
