#pragma once

#include <cstddef>
#include <string_view>

namespace quorvello::markdown {

/// Length of the raw inline HTML construct (open tag, closing tag, comment, processing
/// instruction, declaration or CDATA section) starting at `text[pos]` == '<', or 0.
[[nodiscard]] std::size_t scan_inline_html(std::string_view text, std::size_t pos) noexcept;

/// Length of a complete open tag or closing tag at `text[pos]` == '<', or 0.
[[nodiscard]] std::size_t scan_html_tag(std::string_view text, std::size_t pos) noexcept;

/// The kind (1–7) of HTML block that `line` (from its first non-blank character) starts,
/// or 0. Kind 7 is reported only when `can_be_kind7`.
[[nodiscard]] int html_block_start(std::string_view line, bool can_be_kind7) noexcept;

/// Whether `line` satisfies the end condition of an HTML block of `kind` 1–5.
[[nodiscard]] bool html_block_ends(int kind, std::string_view line) noexcept;

} // namespace quorvello::markdown
