/*
 * Classifies, case-maps and unescapes Markdown text by Unicode rules. ASCII code points are
 * answered inline, and everything else by binary search over the sorted tables from
 * unicode_tables.inc: range tables for character classes, code-to-string tables for folding and
 * lower-casing, and a name-sorted entity table. Each decoding loop walks the input with
 * decode_utf8 and advances by the decoded length, so unmatched characters are copied as their
 * original bytes. unescape_string builds on decode_entity, which uses lookup_entity for names and
 * the numeric decoder for '#' references.
 */
#include "engine/markdown/unicode.h"

#include "engine/text/hex.h"
#include "engine/text/utf8.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace quorvello::markdown {
namespace {

struct CodeRange {
    char32_t first;
    char32_t last;
};

struct CaseFold {
    char32_t code;
    const char *folded;
};

struct NamedEntity {
    const char *name;
    const char *text;
};

#include "engine/markdown/unicode_tables.inc"

// Needs ranges sorted by first and not overlapping. upper_bound finds the first range starting
// after code, so the one before it is the only candidate. With ranges
// {0x2000,0x200A},{0x3000,0x3000}, code 0x2005 steps back to the first range and passes, while
// 0x1FFF lands on begin and fails.
template <std::size_t N> bool in_ranges(const CodeRange (&ranges)[N], char32_t code) noexcept {
    auto found =
        std::upper_bound(std::begin(ranges), std::end(ranges), code,
                         [](char32_t value, const CodeRange &r) { return value < r.first; });
    if (found == std::begin(ranges)) {
        return false;
    }
    --found;
    return code <= found->last;
}

// kCaseFolds must be sorted by code; returns the folded UTF-8 text, or nullptr when the code has
// no entry.
const char *case_fold_of(char32_t code) noexcept {
    auto found =
        std::lower_bound(std::begin(kCaseFolds), std::end(kCaseFolds), code,
                         [](const CaseFold &fold, char32_t value) { return fold.code < value; });
    if (found != std::end(kCaseFolds) && found->code == code) {
        return found->folded;
    }
    return nullptr;
}

} // namespace

bool is_unicode_whitespace(char32_t code) noexcept {
    if (code < 0x80) {
        return code == ' ' || code == '\t' || code == '\n' || code == '\f' || code == '\r';
    }
    return in_ranges(kSpaceSeparatorRanges, code);
}

bool is_unicode_punctuation(char32_t code) noexcept {
    if (code < 0x80) {
        return is_ascii_punctuation(static_cast<char>(code));
    }
    return in_ranges(kPunctuationRanges, code);
}

bool is_unicode_letter_or_number(char32_t code) noexcept {
    if (code < 0x80) {
        return is_ascii_alnum(static_cast<char>(code));
    }
    return in_ranges(kLetterNumberRanges, code);
}

void append_lower_case(std::string &out, std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const text::DecodedChar decoded = text::decode_utf8(text, pos);
        if (decoded.code < 0x80) {
            out.push_back(ascii_lower(static_cast<char>(decoded.code)));
        } else {
            // Same exact-match search as case_fold_of, but over kLowerCases.
            auto found = std::lower_bound(
                std::begin(kLowerCases), std::end(kLowerCases), decoded.code,
                [](const CaseFold &fold, char32_t value) { return fold.code < value; });
            if (found != std::end(kLowerCases) && found->code == decoded.code) {
                out += found->folded;
            } else {
                // Unmapped characters are copied as the original bytes rather than re-encoded.
                out.append(text.substr(pos, decoded.length));
            }
        }
        pos += decoded.length;
    }
}

std::string normalize_label(std::string_view label) {
    std::string out;
    out.reserve(label.size());
    bool pending_space = false;
    std::size_t pos = 0;
    while (pos < label.size()) {
        const text::DecodedChar decoded = text::decode_utf8(label, pos);
        if (is_unicode_whitespace(decoded.code)) {
            // Leading whitespace is dropped because pending_space stays false while out is empty.
            // Trailing whitespace is dropped because the space is only written before the next
            // non-space. "  a \t b " gives "A B".
            pending_space = !out.empty();
            pos += decoded.length;
            continue;
        }
        if (pending_space) {
            out.push_back(' ');
            pending_space = false;
        }
        if (decoded.code < 0x80) {
            const char c = static_cast<char>(decoded.code);
            // ASCII letters become upper case here, while non-ASCII ones go through the fold
            // table.
            out.push_back((c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c);
        } else if (const char *folded = case_fold_of(decoded.code)) {
            out += folded;
        } else {
            out.append(label.substr(pos, decoded.length));
        }
        pos += decoded.length;
    }
    return out;
}

std::optional<std::string_view> lookup_entity(std::string_view name) noexcept {
    // kNamedEntities must be sorted by name in string_view order for lower_bound to find exact
    // matches.
    auto found = std::lower_bound(std::begin(kNamedEntities), std::end(kNamedEntities), name,
                                  [](const NamedEntity &entity, std::string_view value) {
                                      return std::string_view(entity.name) < value;
                                  });
    if (found != std::end(kNamedEntities) && std::string_view(found->name) == name) {
        return std::string_view(found->text);
    }
    return std::nullopt;
}

namespace {

std::size_t decode_numeric_entity(std::string_view text, std::size_t pos, std::string &out) {
    // pos is at '#'.
    std::size_t i = pos + 1;
    const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
    if (hex) {
        ++i;
    }
    const std::size_t digits_start = i;
    // Caps the digits read. A longer digit run stops the loop early, so text[i] is then a digit
    // rather than ';' and the reference is rejected, as with "&#12345678;".
    const std::size_t max_digits = hex ? 6 : 7;
    std::uint32_t value = 0;
    while (i < text.size() && i - digits_start < max_digits) {
        const char c = text[i];
        const int digit = hex ? text::hex_digit_value(c) : (is_ascii_digit(c) ? c - '0' : -1);
        if (digit < 0) {
            break;
        }
        value = value * (hex ? 16U : 10U) + static_cast<std::uint32_t>(digit);
        ++i;
    }
    if (i == digits_start || i >= text.size() || text[i] != ';') {
        return 0;
    }
    // Only zero is replaced with U+FFFD here; any other value goes to append_utf8 as it is.
    text::append_utf8(out, value == 0 ? char32_t{0xFFFD} : char32_t{value});
    // pos - 1 is the '&', so the count spans '&' through ';'. For "&#x41;" at 0, i ends at 5 and
    // the result is 6.
    return i + 1 - (pos - 1);
}

} // namespace

std::size_t decode_entity(std::string_view text, std::size_t pos, std::string &out) {
    std::size_t i = pos + 1;
    if (i < text.size() && text[i] == '#') {
        return decode_numeric_entity(text, i, out);
    }
    const std::size_t name_start = i;
    // The longest entity name has 32 characters.
    while (i < text.size() && i - name_start <= 32 && is_ascii_alnum(text[i])) {
        ++i;
    }
    if (i == name_start || i >= text.size() || text[i] != ';') {
        return 0;
    }
    const auto entity = lookup_entity(text.substr(name_start, i - name_start));
    if (!entity) {
        return 0;
    }
    out.append(*entity);
    // Counts from '&' to ';' inclusive: "&amp;" at 0 returns 5.
    return i + 1 - pos;
}

std::string unescape_string(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Text between escapes and entities is copied in one append.
        const std::size_t run_start = pos;
        while (pos < text.size() && text[pos] != '\\' && text[pos] != '&') {
            ++pos;
        }
        out.append(text.substr(run_start, pos - run_start));
        if (pos == text.size()) {
            break;
        }
        const char c = text[pos];
        // A backslash before anything other than ASCII punctuation, or at the very end, falls to
        // the last branch and is kept.
        if (c == '\\' && pos + 1 < text.size() && is_ascii_punctuation(text[pos + 1])) {
            out.push_back(text[pos + 1]);
            pos += 2;
        } else if (c == '&') {
            const std::size_t used = decode_entity(text, pos, out);
            // An '&' that starts no known reference is kept literally, and scanning resumes right
            // after it.
            if (used == 0) {
                out.push_back('&');
                ++pos;
            } else {
                pos += used;
            }
        } else {
            out.push_back(c);
            ++pos;
        }
    }
    return out;
}

} // namespace quorvello::markdown
