/*
 * Scans the three pieces of link syntax (destination, title and label) from a byte position,
 * returning the raw slice and the position after it, or nothing when the syntax does not match
 * there. A backslash escapes only the ASCII punctuation byte after it, and escapes stay in the raw
 * text. normalize_destination percent-encodes a destination for output, and destination_allowed
 * screens its scheme. skip_spaces_and_one_newline advances over the blanks and the single newline
 * that may separate pieces.
 */
#include "engine/markdown/link_syntax.h"

#include <array>

#include "engine/markdown/unicode.h"
#include "engine/text/hex.h"

namespace quorvello::markdown {
namespace {

// Parentheses nest at most this deep in a bare destination.
constexpr int kMaxParenDepth = 32;
// Limit on the bytes between the brackets, escapes included; scan_link_label counts bytes, not
// characters.
constexpr std::size_t kMaxLabelLength = 999;

// Every byte up to and including space counts here, so tabs and line endings too, plus DEL; bytes
// of UTF-8 sequences never do.
constexpr bool is_control_or_space(char c) noexcept {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7F;
}

// Angle form: pos points at '<', as scan_link_destination checks. Succeeds at the first unescaped
// '>', so "<a b>" yields raw "a b" with end just after '>'. Fails on an unescaped line ending or
// '<', or when the text runs out.
std::optional<Scanned> scan_angle_destination(std::string_view text, std::size_t pos) {
    std::size_t i = pos + 1;
    while (i < text.size()) {
        const char c = text[i];
        // Escaped "\>" and "\<" are stepped over as pairs, so they neither close nor fail the
        // scan.
        if (c == '\\' && i + 1 < text.size() && is_ascii_punctuation(text[i + 1])) {
            i += 2;
            continue;
        }
        if (c == '\n' || c == '\r' || c == '<') {
            return std::nullopt;
        }
        if (c == '>') {
            return Scanned{text.substr(pos + 1, i - pos - 1), i + 1};
        }
        ++i;
    }
    return std::nullopt;
}

// What each byte means to a bare destination: most bytes are ordinary and skipped in a
// tight loop.
enum class DestinationByte : std::uint8_t { Ordinary, Backslash, Stop, Open, Close };

// Spaces, controls and DEL stop; backslash, '(' and ')' need their own handling; every other byte,
// UTF-8 bytes included, stays Ordinary.
constexpr std::array<DestinationByte, 256> make_destination_bytes() {
    std::array<DestinationByte, 256> table{};
    for (std::size_t c = 0; c <= 0x20; ++c) {
        table[c] = DestinationByte::Stop;
    }
    table[0x7F] = DestinationByte::Stop;
    table['\\'] = DestinationByte::Backslash;
    table['('] = DestinationByte::Open;
    table[')'] = DestinationByte::Close;
    return table;
}

constexpr std::array<DestinationByte, 256> kDestinationBytes = make_destination_bytes();

// Bare form: runs until a stop byte or a ')' with no open '('. For "a(b)c) x", depth goes to 1 at
// '(' and back to 0 at the first ')', and the second ')' ends the scan, giving raw "a(b)c" with
// end at that ')'. Fails when nothing was consumed, when parentheses stay open, or when nesting
// exceeds kMaxParenDepth.
std::optional<Scanned> scan_bare_destination(std::string_view text, std::size_t pos) {
    std::size_t i = pos;
    int depth = 0;
    const std::size_t size = text.size();
    while (i < size) {
        const DestinationByte kind = kDestinationBytes[static_cast<unsigned char>(text[i])];
        if (kind == DestinationByte::Ordinary) {
            ++i;
            continue;
        }
        if (kind == DestinationByte::Backslash) {
            // Before punctuation a backslash makes the pair literal, so "\(" leaves depth
            // unchanged; before anything else it is an ordinary byte.
            i += (i + 1 < size && is_ascii_punctuation(text[i + 1])) ? 2 : 1;
            continue;
        }
        if (kind == DestinationByte::Stop) {
            break;
        }
        if (kind == DestinationByte::Open) {
            ++depth;
            if (depth > kMaxParenDepth) {
                return std::nullopt;
            }
        } else {
            if (depth == 0) {
                break;
            }
            --depth;
        }
        ++i;
    }
    // An empty destination only comes from the angle form ("<>").
    if (i == pos || depth != 0) {
        return std::nullopt;
    }
    return Scanned{text.substr(pos, i - pos), i};
}

} // namespace

// Picks the form by the first byte; pos at or past the end yields nothing.
std::optional<Scanned> scan_link_destination(std::string_view text, std::size_t pos) {
    if (pos >= text.size()) {
        return std::nullopt;
    }
    if (text[pos] == '<') {
        return scan_angle_destination(text, pos);
    }
    return scan_bare_destination(text, pos);
}

// The closer matches the opener, and a parenthesized title fails on an unescaped inner '('. Line
// endings are not checked, so a title may span lines. For "'it\'s' x" the escaped quote is
// skipped, giving raw "it\'s" with end after the closing quote.
std::optional<Scanned> scan_link_title(std::string_view text, std::size_t pos) {
    if (pos >= text.size()) {
        return std::nullopt;
    }
    const char open = text[pos];
    char close = 0;
    if (open == '"' || open == '\'') {
        close = open;
    } else if (open == '(') {
        close = ')';
    } else {
        return std::nullopt;
    }
    std::size_t i = pos + 1;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size() && is_ascii_punctuation(text[i + 1])) {
            i += 2;
            continue;
        }
        if (c == close) {
            return Scanned{text.substr(pos + 1, i - pos - 1), i + 1};
        }
        if (open == '(' && c == '(') {
            return std::nullopt;
        }
        ++i;
    }
    return std::nullopt;
}

std::optional<Scanned> scan_link_label(std::string_view text, std::size_t pos) {
    if (pos >= text.size() || text[pos] != '[') {
        return std::nullopt;
    }
    std::size_t i = pos + 1;
    bool has_content = false;
    // The loop gives up once more than kMaxLabelLength bytes lie inside, so an unclosed long label
    // costs at most that many bytes of scanning.
    while (i < text.size() && i - pos - 1 <= kMaxLabelLength) {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size() && is_ascii_punctuation(text[i + 1])) {
            has_content = true;
            i += 2;
            continue;
        }
        // An unescaped '[' inside fails the label; escaped brackets were skipped above.
        if (c == '[') {
            return std::nullopt;
        }
        if (c == ']') {
            if (!has_content || i - pos - 1 > kMaxLabelLength) {
                return std::nullopt;
            }
            return Scanned{text.substr(pos + 1, i - pos - 1), i + 1};
        }
        // has_content turns true on any escape or any byte that is neither control nor space, so
        // "[  ]" fails.
        if (!is_control_or_space(c)) {
            has_content = true;
        }
        ++i;
    }
    return std::nullopt;
}

namespace {

/// The bytes a destination keeps as written: ASCII letters and digits and the URI's reserved and
/// unreserved marks.
constexpr std::array<bool, 256> kDestinationKeeps = [] {
    std::array<bool, 256> keeps{};
    for (unsigned char c = '0'; c <= '9'; ++c) {
        keeps[c] = true;
    }
    for (unsigned char c = 'a'; c <= 'z'; ++c) {
        keeps[c] = true;
        keeps[c - 'a' + 'A'] = true;
    }
    // Any other byte, including '%', space and every byte of a UTF-8 sequence, is encoded by
    // normalize_destination unless it opens a valid %XX escape.
    for (const char c : std::string_view(";/?:@&=+$,-_.!~*'()#")) {
        keeps[static_cast<unsigned char>(c)] = true;
    }
    return keeps;
}();

} // namespace

// Copies runs of kept bytes, passes existing %XX escapes through, and writes any other byte as %HH
// in uppercase hex. For "a b%2Fc%zz" the result is "a%20b%2Fc%25zz": the space is encoded, "%2F"
// is kept, and the '%' before "zz" becomes "%25".
std::string normalize_destination(std::string_view destination) {
    static constexpr std::array<char, 16> kHex = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                  '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
    std::string out;
    out.reserve(destination.size());
    std::size_t i = 0;
    while (i < destination.size()) {
        // Runs of kept bytes (a data URL is nearly all one run) are copied in one append.
        const std::size_t run_start = i;
        while (i < destination.size() &&
               kDestinationKeeps[static_cast<unsigned char>(destination[i])]) {
            ++i;
        }
        out.append(destination.substr(run_start, i - run_start));
        if (i == destination.size()) {
            break;
        }
        const char c = destination[i];
        if (c == '%' && i + 2 < destination.size() && text::is_hex_digit(destination[i + 1]) &&
            text::is_hex_digit(destination[i + 2])) {
            out.append(destination.substr(i, 3));
            i += 3;
        } else {
            const auto byte = static_cast<unsigned char>(c);
            out.push_back('%');
            out.push_back(kHex[byte >> 4U]);
            out.push_back(kHex[byte & 0x0FU]);
            ++i;
        }
    }
    return out;
}

// Leading spaces and control bytes are dropped before the scheme test, so " JavaScript:x" is
// refused too; only the destination is lowercased, the prefixes being lowercase already. A data:
// destination that does not begin with one of the four image types is refused.
bool destination_allowed(std::string_view destination) noexcept {
    while (!destination.empty() && is_control_or_space(destination.front())) {
        destination.remove_prefix(1);
    }
    const auto starts_with_nocase = [&](std::string_view prefix) {
        if (destination.size() < prefix.size()) {
            return false;
        }
        for (std::size_t i = 0; i < prefix.size(); ++i) {
            if (ascii_lower(destination[i]) != prefix[i]) {
                return false;
            }
        }
        return true;
    };
    if (starts_with_nocase("data:")) {
        return starts_with_nocase("data:image/gif;") || starts_with_nocase("data:image/png;") ||
               starts_with_nocase("data:image/jpeg;") || starts_with_nocase("data:image/webp;");
    }
    return !(starts_with_nocase("javascript:") || starts_with_nocase("vbscript:") ||
             starts_with_nocase("file:"));
}

// Only '\n' counts as the one line ending: a second '\n', or any other byte such as '\r', stops
// the scan. crossed_line may be null.
std::size_t skip_spaces_and_one_newline(std::string_view text, std::size_t pos,
                                        bool *crossed_line) noexcept {
    bool crossed = false;
    while (pos < text.size()) {
        const char c = text[pos];
        if (c == ' ' || c == '\t') {
            ++pos;
        } else if (c == '\n' && !crossed) {
            crossed = true;
            ++pos;
        } else {
            break;
        }
    }
    if (crossed_line != nullptr) {
        *crossed_line = crossed;
    }
    return pos;
}

} // namespace quorvello::markdown
