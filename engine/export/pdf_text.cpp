/*
 * Prepares text for the PDF font in two passes that clean_pdf_text runs in order.
 * replace_characters expands each tab to four spaces, drops control characters and keeps covered
 * characters and line breaks. It writes any other character as "[U+XXXX]" and records it in
 * UnsupportedCharacters. break_long_words then puts zero-width spaces between the characters of
 * every run of non-blank characters at or above a threshold (30 for prose, 2 for code), giving the
 * line breaker places to break. pdf_font_covers looks a code point up by binary search in the
 * table of inclusive ranges.
 */
#include "engine/export/pdf_text.h"

#include "engine/text/utf8.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace quorvello::exports {

namespace {

// Inclusive first..last ranges. The binary search in pdf_font_covers needs them sorted by first
// and not overlapping.
constexpr CodeRange kCoveredRanges[] = {
#include "engine/export/pdf_covered_ranges.inc"
};

constexpr std::string_view kZeroWidthSpace = "\xE2\x80\x8B";
constexpr std::size_t kLongWord = 30;
// With a threshold of 2, every code run of two or more characters gets a break opportunity between
// each pair of characters.
constexpr std::size_t kLongCodeWord = 2;
constexpr std::size_t kWarningCodes = 6;

std::string code_name(char32_t code) {
    std::array<char, 16> buffer{};
    // Uses at least four hex digits: 0xE9 becomes "U+00E9" and 0x1F600 becomes "U+1F600".
    std::snprintf(buffer.data(), buffer.size(), "U+%04X", static_cast<unsigned>(code));
    return buffer.data();
}

bool is_blank(char32_t code) {
    // Tabs are not listed because step 1 has already turned them into spaces.
    return code == ' ' || code == '\n' || code == '\r';
}

/// Step 1: tabs, controls and characters the font cannot show.
std::string replace_characters(std::string_view text, UnsupportedCharacters &unsupported) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const text::DecodedChar decoded = text::decode_utf8(text, pos);
        const char32_t code = decoded.code;
        if (code == '\t') {
            out += "    ";
        } else if (code == '\n' || code == '\r' || pdf_font_covers(code)) {
            // Copies the original bytes instead of re-encoding the code point.
            out.append(text.substr(pos, decoded.length));
        } else if (code < 32 || (code >= 127 && code <= 159)) {
            // Control characters have no visible form: dropped.
        } else {
            unsupported.add(code);
            // For example, an uncovered U+1F600 becomes "[U+1F600]". These ASCII markers count as
            // word characters in step 2.
            out += "[" + code_name(code) + "]";
        }
        pos += decoded.length;
    }
    return out;
}

/// Step 2: zero-width spaces inside long runs of non-blank characters.
std::string break_long_words(const std::string &text, std::size_t threshold) {
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    std::size_t pos = 0;
    while (pos < text.size()) {
        const text::DecodedChar first = text::decode_utf8(text, pos);
        if (is_blank(first.code)) {
            out.append(text, pos, first.length);
            pos += first.length;
            continue;
        }
        // Scans to the next blank, counting code points rather than bytes.
        std::size_t end = pos;
        std::size_t count = 0;
        while (end < text.size()) {
            const text::DecodedChar next = text::decode_utf8(text, end);
            if (is_blank(next.code)) {
                break;
            }
            end += next.length;
            ++count;
        }
        // With a threshold of 30, a 29-character word is copied as is. A 30-character word gets 29
        // zero-width spaces. For code, "ab" is split once and a single "a" is left untouched.
        if (count < threshold) {
            out.append(text, pos, end - pos);
        } else {
            for (std::size_t at = pos; at < end;) {
                const std::size_t length = text::decode_utf8(text, at).length;
                // No zero-width space goes before the first character, so the edges of the word
                // next to blanks stay unchanged.
                if (at != pos) {
                    out += kZeroWidthSpace;
                }
                out.append(text, at, length);
                at += length;
            }
        }
        pos = end;
    }
    return out;
}

} // namespace

std::span<const CodeRange> pdf_covered_ranges() {
    return kCoveredRanges;
}

bool pdf_font_covers(char32_t code) {
    // upper_bound finds the first range whose start is past code, so only the range before it can
    // hold code. With ranges 32..126 and 160..255: 200 falls in 160..255, 150 is past 126, and 10
    // finds no earlier range.
    const auto *found = std::upper_bound(
        std::begin(kCoveredRanges), std::end(kCoveredRanges), code,
        [](char32_t value, const CodeRange &range) { return value < range.first; });
    return found != std::begin(kCoveredRanges) && code <= std::prev(found)->last;
}

void UnsupportedCharacters::add(char32_t code) {
    // The warning names six and says whether there were more: seven distinct ones suffice.
    if (m_seen.size() <= kWarningCodes &&
        std::find(m_seen.begin(), m_seen.end(), code) == m_seen.end()) {
        m_seen.push_back(code);
    }
}

std::optional<std::string> UnsupportedCharacters::warning() const {
    if (m_seen.empty()) {
        return std::nullopt;
    }
    std::string text = "Unsupported characters use visible Unicode codes (";
    // Names the first six codes in the order they were first seen.
    for (std::size_t i = 0; i < std::min(m_seen.size(), kWarningCodes); ++i) {
        text += (i == 0 ? "" : ", ") + code_name(m_seen[i]);
    }
    if (m_seen.size() > kWarningCodes) {
        // A seventh stored code means there were more than six, which is marked with an ellipsis.
        text += ", \xE2\x80\xA6";
    }
    return text + ").";
}

std::string clean_pdf_text(std::string_view text, PdfTextKind kind,
                           UnsupportedCharacters &unsupported) {
    // The order matters: the tab spaces from step 1 become break points in step 2, and the
    // bracketed codes count toward word length.
    return break_long_words(replace_characters(text, unsupported),
                            kind == PdfTextKind::Code ? kLongCodeWord : kLongWord);
}

} // namespace quorvello::exports
