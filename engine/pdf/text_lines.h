#pragma once

#include "engine/pdf/geometry.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvello::pdf {

/// A line of text: the union of its boxes, its boxes in reading order, its text and its size
/// (the largest of its boxes' sizes).
struct TextLine : Box {
    std::vector<TextBox> boxes;
    std::string text;
    double size = 0;
};

/// Groups boxes into lines. The boxes are taken by y, then x; each joins the first line made so
/// far whose baseline (its top + 0.82 × its height) lies within 0.28 × the smaller of the two
/// sizes of the box's baseline, or starts a new line. A line's text is its boxes by x,
/// concatenated, with one space where the gap exceeds 0.17 × the smaller size (unless either
/// side already has white space or both sides are Han, Hiragana or Katakana), trimmed. Lines
/// come back by y. Boxes with a non-finite coordinate are left out. Lines are found through an
/// index by baseline, so the work grows with the boxes times the lines near each baseline.
[[nodiscard]] std::vector<TextLine> form_lines(std::span<const TextBox> boxes);

/// The texts of `boxes` concatenated with nothing between, after each list number ("12." or
/// "3)") has been moved just before the box it numbers: the first of the 512 boxes before it
/// that starts right of its right edge − 1, less than 80 right of its start and within
/// max(2, 0.3 × its height) of its top.
[[nodiscard]] std::string join_items(std::span<const TextBox> boxes);

/// True for a Han, Hiragana or Katakana code point.
[[nodiscard]] bool is_han_or_kana(char32_t code);

/// The first and the last code point of `text` (0 when it is empty).
[[nodiscard]] char32_t first_code_point(std::string_view text);
[[nodiscard]] char32_t last_code_point(std::string_view text);

} // namespace quorvello::pdf
