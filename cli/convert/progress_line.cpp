/*
 * Builds the converter's one-line progress display and draws it in place. progress_line_text turns
 * a ProgressState into a bar, counts, name, format, stage and sentence, then cuts the line to the
 * terminal width by decoding UTF-8 and counting wide characters as two columns. ProgressLine::draw
 * writes that text after a carriage return and erase-line sequence and records that a line is
 * shown, so clear only erases when something was drawn.
 */
#include "cli/convert/progress_line.h"

#include <algorithm>
#include <cctype>
#include <ostream>
#include <utility>

namespace quorvello::convert {

namespace {

// Bar width in cells; the fraction done is scaled by it, and the rest of the bar is padded with
// '-'.
constexpr std::size_t kBarCells = 20;

// Share of one output counted as done at each stage, added to the finished count.
double stage_fraction(OutputStage stage) {
    switch (stage) {
    case OutputStage::Reading:
        return 0.15;
    case OutputStage::Converting:
        return 0.5;
    case OutputStage::Saving:
        return 0.9;
    }
    return 0;
}

std::string_view stage_text(OutputStage stage) {
    switch (stage) {
    case OutputStage::Reading:
        return "Reading";
    case OutputStage::Converting:
        return "Converting";
    case OutputStage::Saving:
        return "Saving";
    }
    return "";
}

/// The code point starting at `text[at]` and its length; a broken sequence counts as one byte.
std::pair<char32_t, std::size_t> code_point_at(std::string_view text, std::size_t at) {
    // Below 0x80 is one byte, below 0xE0 two, below 0xF0 three, else four; a sequence running past
    // the end falls back to the lead byte alone. Example: 'é' is C3 A9, the mask 0x7F >> 2 keeps
    // 0x03, then (0x03 << 6) | 0x29 gives 0xE9.
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (length == 1 || at + length > text.size()) {
        return {lead, 1};
    }
    char32_t value = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        value = (value << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    }
    return {value, length};
}

/// Wide characters (CJK, Hangul, full-width forms) take two terminal columns.
std::size_t columns_of(char32_t c) {
    const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
                      (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                      (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                      (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
    return wide ? 2 : 1;
}

/// Cuts `text` to at most `limit` terminal columns, never inside a character.
std::string cut_to_columns(std::string text, std::size_t limit) {
    std::size_t used = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto [c, length] = code_point_at(text, at);
        // Stops before the first character that would pass the limit: with limit 3, "a中b" uses 1 +
        // 2 columns and becomes "a中".
        if (used + columns_of(c) > limit) {
            text.resize(at);
            break;
        }
        used += columns_of(c);
        at += length;
    }
    return text;
}

/// Control characters of a file name or sentence would move the cursor; they show as "?".
std::string printable(std::string_view text) {
    std::string shown(text);
    // Every byte of a multi-byte UTF-8 character is 0x80 or above, so only ASCII control bytes and
    // DEL change.
    std::replace_if(
        shown.begin(), shown.end(),
        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\x7f'; }, '?');
    return shown;
}

} // namespace

std::string progress_line_text(const ProgressState &state, std::size_t width) {
    // An empty batch shows an empty bar. Example: 5 of 6 finished while Saving gives (5 + 0.9) / 6
    // ≈ 0.983, and times 20 truncates to 19 cells; min caps the bar at 20 cells when the fraction
    // passes 1.
    const double done = state.total == 0
                            ? 0
                            : (static_cast<double>(state.finished) + stage_fraction(state.stage)) /
                                  static_cast<double>(state.total);
    const auto cells =
        std::min(kBarCells, static_cast<std::size_t>(done * static_cast<double>(kBarCells)));
    std::string format(state.format);
    for (char &c : format) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    std::string line = "[" + std::string(cells, '#') + std::string(kBarCells - cells, '-') + "] " +
                       std::to_string(state.finished) + "/" + std::to_string(state.total) + " " +
                       printable(state.name) + " → " + format + " · " +
                       std::string(stage_text(state.stage));
    if (!state.sentence.empty()) {
        line += " · " + printable(state.sentence);
    }
    // The limit is one less than the width, so the last column stays unused; a width of 0 gives an
    // empty line.
    return cut_to_columns(std::move(line), width > 0 ? width - 1 : 0);
}

void ProgressLine::draw(const ProgressState &state) {
    // With no stream nothing is written and m_shown stays false, so clear also does nothing.
    if (m_stream == nullptr) {
        return;
    }
    *m_stream << "\r\x1b[K" << progress_line_text(state, m_width) << std::flush;
    m_shown = true;
}

void ProgressLine::clear() {
    // Erases only after a draw; resetting m_shown makes a second clear silent.
    if (m_stream == nullptr || !m_shown) {
        return;
    }
    *m_stream << "\r\x1b[K" << std::flush;
    m_shown = false;
}

} // namespace quorvello::convert
