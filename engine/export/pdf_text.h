#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvello::exports {

/// An inclusive range of code points.
struct CodeRange {
    char32_t first;
    char32_t last;
};

/// The characters the PDF font can show, as sorted inclusive ranges generated at build time
/// from the font's character map, plus U+200B, which the layout shapes as an empty glyph.
[[nodiscard]] std::span<const CodeRange> pdf_covered_ranges();

/// Whether the PDF font shows `code`.
[[nodiscard]] bool pdf_font_covers(char32_t code);

/// What a piece of text is: code breaks between any two non-blank characters.
enum class PdfTextKind { Prose, Code };

/// The characters an export met that the PDF font cannot show, distinct, in first-seen order.
class UnsupportedCharacters {
public:
    void add(char32_t code);
    [[nodiscard]] bool empty() const { return m_seen.empty(); }
    /// "Unsupported characters use visible Unicode codes (U+…, …)." naming the first six,
    /// with ", …" when there were more; nothing when none was met.
    [[nodiscard]] std::optional<std::string> warning() const;

private:
    std::vector<char32_t> m_seen;
};

/// The text as the page shows it: a tab becomes four spaces, newlines and carriage returns
/// stay, covered characters stay, other control characters are dropped and every other
/// character becomes "[U+XXXX]" and is recorded in `unsupported`. Then every run of at least
/// 30 non-blank characters (2 for code) gets a zero-width space between every two characters,
/// so a line can wrap anywhere in it. Invalid UTF-8 counts as U+FFFD.
[[nodiscard]] std::string clean_pdf_text(std::string_view text, PdfTextKind kind,
                                         UnsupportedCharacters &unsupported);

} // namespace quorvello::exports
