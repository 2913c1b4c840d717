/*
 * Builds anchor ids for headings. heading_anchor_base turns heading text into a lowercase slug:
 * letters, numbers, '_' and '-' are kept, and words are joined by single dashes. "Source page N"
 * headings get a fixed form. HeadingIds then walks a token list, uses the inline token after each
 * HeadingOpen as its text, and makes repeated bases unique with numeric suffixes. m_used and
 * m_next_suffix persist across calls on the same HeadingIds.
 */
#include <algorithm>
#include <string>
#include <tuple>

#include "engine/markdown/heading_ids.h"
#include "engine/markdown/parser.h"
#include "engine/markdown/unicode.h"
#include "engine/text/utf8.h"

namespace quorvello::markdown {
namespace {

constexpr std::string_view kSourcePage = "Source page ";

// Vertical tab, the line and paragraph separators and the byte order mark count as word breaks
// here too, so they become a dash rather than vanishing.
bool is_id_whitespace(char32_t code) noexcept {
    return is_unicode_whitespace(code) || code == '\v' || code == 0x2028 || code == 0x2029 ||
           code == 0xFEFF;
}

} // namespace

std::string heading_anchor_base(std::string_view text) {
    // Needs at least one character after the prefix, all ASCII digits: "Source page 12" gives
    // "source-page-12", while "Source page 12a" takes the general path.
    if (text.starts_with(kSourcePage) && text.size() > kSourcePage.size()) {
        const std::string_view digits = text.substr(kSourcePage.size());
        if (digits.find_first_not_of("0123456789") == std::string_view::npos) {
            return "source-page-" + std::string(digits);
        }
    }
    std::string lower;
    append_lower_case(lower, text);
    // Keep letters, numbers, whitespace, '_' and '-'; then trim and join words with '-'.
    std::string id;
    bool pending_dash = false;
    std::size_t pos = 0;
    while (pos < lower.size()) {
        const text::DecodedChar decoded = text::decode_utf8(lower, pos);
        const std::string_view piece = std::string_view(lower).substr(pos, decoded.length);
        pos += decoded.length;
        if (is_id_whitespace(decoded.code)) {
            // A dash is only owed once some id text exists, so leading whitespace adds nothing. A
            // run of whitespace owes one dash. Trailing whitespace leaves a dash that is never
            // written. "  Hello, World! " gives "hello-world".
            pending_dash = !id.empty();
            continue;
        }
        if (!(is_unicode_letter_or_number(decoded.code) || decoded.code == '_' ||
              decoded.code == '-')) {
            continue;
        }
        if (pending_dash) {
            id.push_back('-');
            pending_dash = false;
        }
        id.append(piece);
    }
    // Text with nothing kept, such as "!!!", still gets a usable id.
    return id.empty() ? std::string("section") : id;
}

void HeadingIds::apply(TokenList &tokens) {
    // Size the id sets once: a document of headings alone would otherwise rehash them often.
    const auto headings = static_cast<std::size_t>(
        std::count_if(tokens.begin(), tokens.end(),
                      [](const Token &token) { return token.kind == TokenKind::HeadingOpen; }));
    m_used.reserve(m_used.size() + headings);
    // i + 1 must exist because the heading's text is read from the token right after HeadingOpen.
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
        if (tokens[i].kind != TokenKind::HeadingOpen) {
            continue;
        }
        const std::string base = heading_anchor_base(tokens[i + 1].content);
        // The next suffix to try for this base, starting at 0 (no suffix). Three "Intro" headings
        // give intro, intro-1, intro-2. If "intro-1" was already taken by a heading titled "Intro
        // 1", the loop skips on to intro-2.
        int &suffix = m_next_suffix[base];
        const auto numbered = [&] {
            return suffix == 0 ? base : base + "-" + std::to_string(suffix);
        };
        // One lookup per try: taking the id is the test whether it was free.
        auto [id, taken] = m_used.insert(numbered());
        while (!taken) {
            ++suffix;
            std::tie(id, taken) = m_used.insert(numbered());
        }
        // Moves past the suffix just used, so the next heading with this base does not retry it.
        ++suffix;
        tokens[i].attrs.reserve(tokens[i].attrs.size() + 2);
        tokens[i].set_attribute("id", *id);
        tokens[i].set_attribute("tabindex", "-1");
    }
}

void apply_heading_anchors(TokenList &tokens) {
    // A fresh HeadingIds each time, so ids are unique within one token list only.
    HeadingIds().apply(tokens);
}

} // namespace quorvello::markdown
