#include "engine/markdown/unicode.h"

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

const char *case_fold_of(char32_t code) noexcept {
    auto found =
        std::lower_bound(std::begin(kCaseFolds), std::end(kCaseFolds), code,
                         [](const CaseFold &fold, char32_t value) { return fold.code < value; });
    if (found != std::end(kCaseFolds) && found->code == code) {
        return found->folded;
    }
    return nullptr;
}

constexpr bool is_continuation(unsigned char byte) noexcept {
    return (byte & 0xC0U) == 0x80U;
}

} // namespace

DecodedChar decode_utf8(std::string_view text, std::size_t pos) noexcept {
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80U) {
        return {lead, 1};
    }
    std::size_t length = 0;
    char32_t code = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0U) == 0xC0U) {
        length = 2;
        code = lead & 0x1FU;
        minimum = 0x80;
    } else if ((lead & 0xF0U) == 0xE0U) {
        length = 3;
        code = lead & 0x0FU;
        minimum = 0x800;
    } else if ((lead & 0xF8U) == 0xF0U) {
        length = 4;
        code = lead & 0x07U;
        minimum = 0x10000;
    } else {
        return {0xFFFD, 1};
    }
    if (pos + length > text.size()) {
        return {0xFFFD, 1};
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[pos + i]);
        if (!is_continuation(byte)) {
            return {0xFFFD, 1};
        }
        code = (code << 6U) | (byte & 0x3FU);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return {0xFFFD, 1};
    }
    return {code, length};
}

DecodedChar decode_utf8_before(std::string_view text, std::size_t pos) noexcept {
    std::size_t start = pos - 1;
    // A code point is at most four bytes: step back over continuation bytes.
    while (start > 0 && pos - start < 4 &&
           is_continuation(static_cast<unsigned char>(text[start]))) {
        --start;
    }
    DecodedChar decoded = decode_utf8(text, start);
    if (start + decoded.length != pos) {
        return {0xFFFD, 1};
    }
    return decoded;
}

void append_utf8(std::string &out, char32_t code) {
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        code = 0xFFFD;
    }
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6U)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3FU)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12U)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6U) & 0x3FU)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3FU)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18U)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12U) & 0x3FU)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6U) & 0x3FU)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3FU)));
    }
}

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
        const DecodedChar decoded = decode_utf8(text, pos);
        if (decoded.code < 0x80) {
            out.push_back(ascii_lower(static_cast<char>(decoded.code)));
        } else {
            auto found = std::lower_bound(
                std::begin(kLowerCases), std::end(kLowerCases), decoded.code,
                [](const CaseFold &fold, char32_t value) { return fold.code < value; });
            if (found != std::end(kLowerCases) && found->code == decoded.code) {
                out += found->folded;
            } else {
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
        const DecodedChar decoded = decode_utf8(label, pos);
        if (is_unicode_whitespace(decoded.code)) {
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
    const std::size_t max_digits = hex ? 6 : 7;
    std::uint32_t value = 0;
    while (i < text.size() && i - digits_start < max_digits) {
        const char c = text[i];
        std::uint32_t digit = 0;
        if (is_ascii_digit(c)) {
            digit = static_cast<std::uint32_t>(c - '0');
        } else if (hex && c >= 'a' && c <= 'f') {
            digit = static_cast<std::uint32_t>(c - 'a' + 10);
        } else if (hex && c >= 'A' && c <= 'F') {
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        } else {
            break;
        }
        value = value * (hex ? 16U : 10U) + digit;
        ++i;
    }
    if (i == digits_start || i >= text.size() || text[i] != ';') {
        return 0;
    }
    append_utf8(out, value == 0 ? char32_t{0xFFFD} : char32_t{value});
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
    return i + 1 - pos;
}

std::string unescape_string(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char c = text[pos];
        if (c == '\\' && pos + 1 < text.size() && is_ascii_punctuation(text[pos + 1])) {
            out.push_back(text[pos + 1]);
            pos += 2;
        } else if (c == '&') {
            const std::size_t used = decode_entity(text, pos, out);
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
