/*
 * Finds bare links in plain text. At each code point, find_links tries in turn an http, https or
 * ftp scheme link, a mailto: address, a "//" host, a bare e-mail address and a scheme-less host
 * with a known top-level domain, and keeps the first that matches. These scanners share scan_host,
 * scan_port, host_terminates and scan_path; each returns a length, with 0 for no match. One
 * PathMemo serves a whole find_links call so that scan_path does not repeat its searches for
 * closing brackets. link_display_text turns each URL into the text shown for it.
 */
#include "engine/markdown/linkify.h"

#include <algorithm>
#include <array>

#include "engine/markdown/unicode.h"
#include "engine/text/hex.h"
#include "engine/text/utf8.h"

namespace quorvello::markdown {
namespace {

constexpr std::array<std::string_view, 17> kLongTlds = {"biz",
                                                        "com",
                                                        "edu",
                                                        "gov",
                                                        "net",
                                                        "org",
                                                        "pro",
                                                        "web",
                                                        "xxx",
                                                        "aero",
                                                        "asia",
                                                        "coop",
                                                        "info",
                                                        "museum",
                                                        "name",
                                                        "shop",
                                                        "\xD1\x80\xD1\x84"};

// Two-letter country-code domains: first letter, then the allowed second letters.
constexpr std::array<std::string_view, 26> kCountryTlds = {
    "cdefgilmnoqrstuwxz",     // a
    "abdefghijmnorstvwyz",    // b
    "acdfghiklmnoruvwxyz",    // c
    "ejkmoz",                 // d
    "cegrstu",                // e
    "ijkmor",                 // f
    "abdefghilmnpqrstuwy",    // g
    "kmnrtu",                 // h
    "delmnoqrst",             // i
    "emop",                   // j
    "eghimnprwyz",            // k
    "abcikrstuvy",            // l
    "acdeghklmnopqrstuvwxyz", // m
    "acefgilopruz",           // n
    "m",                      // o
    "aefghklmnrstwy",         // p
    "a",                      // q
    "eosuw",                  // r
    "abcdeghijklmnortuvxyz",  // s
    "cdfghjklmnortvwz",       // t
    "agksyz",                 // u
    "aceginu",                // v
    "fs",                     // w
    "",                       // x
    "et",                     // y
    "amw",                    // z
};

// Lowercases ASCII first, so "COM" matches. Exactly two ASCII letters are looked up in
// kCountryTlds by their first letter, so "de" searches the 'd' entry for 'e'. A name starting
// "xn--" with more after it is accepted as is, and anything else must equal an entry of kLongTlds
// byte for byte.
bool is_known_tld(std::string_view tld) {
    std::string lower;
    for (char c : tld) {
        lower.push_back(ascii_lower(c));
    }
    if (lower.size() == 2 && is_ascii_alpha(lower[0]) && is_ascii_alpha(lower[1])) {
        return kCountryTlds[static_cast<std::size_t>(lower[0] - 'a')].find(lower[1]) !=
               std::string_view::npos;
    }
    if (lower.starts_with("xn--") && lower.size() > 4) {
        return true;
    }
    for (std::string_view known : kLongTlds) {
        if (lower == known) {
            return true;
        }
    }
    return false;
}

// The C0 controls and the range 0x7F to 0x9F, so DEL counts too.
bool is_control(char32_t c) noexcept {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// Whitespace, punctuation (the P categories) or control.
bool is_zpcc(char32_t c) noexcept {
    if (is_unicode_whitespace(c) || is_control(c)) {
        return true;
    }
    // ASCII uses only the listed marks; '$', '+', '<', '=', '>', '^', '`', '|' and '~' are absent,
    // so they do not separate.
    if (c < 0x80) {
        return std::string_view("!\"#%&'()*,-./:;?@[\\]_{}").find(static_cast<char>(c)) !=
               std::string_view::npos;
    }
    // Symbols count as letters in host names; only true punctuation separates.
    return is_unicode_punctuation(c) && c != 0xA6 && !(c >= 0x2190 && c <= 0x2BFF);
}

bool is_separator(char32_t c) noexcept {
    return c == '<' || c == '>' || c == 0xFF5C;
}

bool is_pseudo_letter(char32_t c) noexcept {
    return !is_separator(c) && !is_zpcc(c);
}

bool is_zcc(char32_t c) noexcept {
    return is_unicode_whitespace(c) || is_control(c);
}

// Decodes the code point at pos, giving 0 past the end so lookahead needs no bounds check; width
// likewise gives its byte length, or 0 past the end.
char32_t at(std::string_view text, std::size_t pos) noexcept {
    return pos < text.size() ? text::decode_utf8(text, pos).code : 0;
}

std::size_t width(std::string_view text, std::size_t pos) noexcept {
    return pos < text.size() ? text::decode_utf8(text, pos).length : 0;
}

// One domain label: pseudo letters with inner hyphens. Returns its end or `pos`.
std::size_t scan_label(std::string_view text, std::size_t pos) noexcept {
    // Hyphens are allowed only after the first code point and never end a label: "ab-cd" is one
    // label, while for "ab-." the end stays after "ab" because last_letter_end is what is
    // returned.
    std::size_t i = pos;
    std::size_t last_letter_end = pos;
    while (i < text.size()) {
        const char32_t c = at(text, i);
        if (is_pseudo_letter(c)) {
            i += width(text, i);
            last_letter_end = i;
        } else if (c == '-' && i > pos) {
            ++i;
        } else {
            break;
        }
    }
    return last_letter_end;
}

// Takes ':' plus one to five ASCII digits worth at most 65535, so ":8080" gives pos + 5. A bare
// ":", ":x" or ":70000" returns pos unchanged and no port is taken.
std::size_t scan_port(std::string_view text, std::size_t pos) noexcept {
    if (pos >= text.size() || text[pos] != ':') {
        return pos;
    }
    std::size_t i = pos + 1;
    long value = 0;
    while (i < text.size() && is_ascii_digit(text[i]) && i - pos <= 5) {
        value = value * 10 + (text[i] - '0');
        ++i;
    }
    if (i == pos + 1 || i - pos > 6 || value > 65535) {
        return pos;
    }
    return i;
}

// The host ends where whitespace, punctuation or a separator follows, but not before
// "-", "_", ":digit", ".-" or a "." that is followed by more text.
bool host_terminates(std::string_view text, std::size_t pos) noexcept {
    if (pos >= text.size()) {
        return true;
    }
    // Letters and other non-punctuation continue the host, which rejects the match rather than
    // cutting it short. "example.com." before a space ends at the final dot, while
    // "example.com.-x" is rejected.
    const char32_t c = at(text, pos);
    if (!(is_separator(c) || is_zpcc(c))) {
        return false;
    }
    if (c == '-' || c == '_') {
        return false;
    }
    if (c == ':' && pos + 1 < text.size() && is_ascii_digit(text[pos + 1])) {
        return false;
    }
    if (c == '.') {
        if (pos + 1 >= text.size()) {
            return true;
        }
        const char32_t next = at(text, pos + 1);
        if (next == '-') {
            return false;
        }
        return is_zpcc(next);
    }
    return true;
}

// Scans "a.b.c"; answers the end and the start of the last label.
struct HostScan {
    // Just past the last label; equals pos when no label was found.
    std::size_t end = 0;
    // Start of the last label, used for the top-level-domain test.
    std::size_t last_label = 0;
    // Count of labels scanned; 0 when nothing matched.
    int labels = 0;
};

HostScan scan_host(std::string_view text, std::size_t pos) noexcept {
    HostScan scan{pos, pos, 0};
    std::size_t i = pos;
    for (;;) {
        const std::size_t label_end = scan_label(text, i);
        if (label_end == i) {
            break;
        }
        scan.last_label = i;
        scan.end = label_end;
        ++scan.labels;
        if (label_end < text.size() && text[label_end] == '.' && label_end + 1 < text.size() &&
            is_pseudo_letter(at(text, label_end + 1))) {
            i = label_end + 1;
            continue;
        }
        break;
    }
    return scan;
}

// The path, query and fragment after a host, by the same rules browsers' linkers use:
// trailing punctuation stays outside, brackets and quotes must balance.
std::size_t scan_path(std::string_view text, std::size_t pos, PathMemo &memo) {
    // Returns pos unchanged unless a path, query or fragment marker starts here.
    if (pos >= text.size() || (text[pos] != '/' && text[pos] != '?' && text[pos] != '#')) {
        return pos;
    }
    // Searches for `close` before the next whitespace, through the shared memo.
    const auto closing_before_space = [&](std::size_t from, char close) -> std::size_t {
        // One memo entry per closing character, chosen by its index in this list.
        const std::size_t slot = std::string_view(")]}\"'").find(close);
        PathMemo::Entry &entry = memo.entries[slot];
        // A cached search that began at entry.from ended at entry.stop, either the closer or the
        // first blank or the end. A search starting anywhere in that range ends at the same place,
        // so its answer is reused, which keeps a word full of one opening bracket from being
        // rescanned for each of them.
        if (entry.from != std::string_view::npos && from >= entry.from && from <= entry.stop) {
            return entry.found;
        }
        entry.from = from;
        entry.found = std::string_view::npos;
        std::size_t j = from;
        for (; j < text.size(); ++j) {
            if (is_zcc(at(text, j))) {
                break;
            }
            if (text[j] == close) {
                entry.found = j;
                break;
            }
        }
        entry.stop = j;
        return entry.found;
    };
    // end moves only after a code point is accepted, so rejected trailing punctuation stays
    // outside the link.
    std::size_t i = pos + 1;
    std::size_t end = pos + 1;
    while (i < text.size()) {
        const char32_t c = at(text, i);
        if (is_zcc(c) || is_separator(c)) {
            break;
        }
        const auto followed_by_end = [&](std::size_t next) {
            return next >= text.size() || is_zcc(at(text, next));
        };
        std::size_t next = i + width(text, i);
        bool accept = true;
        switch (c) {
        // An opening bracket is taken only when its closer comes before the next blank, and the
        // whole bracketed part is then taken at once: "/a(b)" keeps "(b)", while "/a(b" stops
        // before '('.
        case '(':
        case '[':
        case '{': {
            const char close = c == '(' ? ')' : c == '[' ? ']' : '}';
            const std::size_t found = closing_before_space(i + 1, close);
            if (found == std::string_view::npos) {
                accept = false;
            } else {
                next = found + 1;
            }
            break;
        }
        // An empty pair "" is refused.
        case '"': {
            const std::size_t found = closing_before_space(i + 1, '"');
            if (found == std::string_view::npos || found == i + 1) {
                accept = false;
            } else {
                next = found + 1;
            }
            break;
        }
        // Without a matching quote, an apostrophe is still taken when a letter or '-' follows, as
        // in "/don't".
        case '\'': {
            const std::size_t found = closing_before_space(i + 1, '\'');
            if (found != std::string_view::npos && found > i + 1) {
                next = found + 1;
            } else {
                const char32_t after = at(text, i + 1);
                accept = i + 1 < text.size() && (is_pseudo_letter(after) || after == '-');
            }
            break;
        }
        // A closer reached here had no opener in the path, so it ends the path: in "(see /a)" the
        // ')' stays outside.
        case ')':
        case ']':
        case '}':
            accept = false;
            break;
        // Two or more dots are kept only before an ASCII letter or digit, '%', '/' or '&', as in
        // "/a../b". A single dot is kept unless a blank or the end follows, so "/a." ends before
        // the dot.
        case '.': {
            std::size_t dots = i;
            while (dots < text.size() && text[dots] == '.') {
                ++dots;
            }
            if (dots - i >= 2) {
                accept = dots < text.size() && (is_ascii_alnum(text[dots]) || text[dots] == '%' ||
                                                text[dots] == '/' || text[dots] == '&');
                next = dots;
            } else {
                accept = !followed_by_end(i + 1);
            }
            break;
        }
        // Runs of hyphens are always taken, even at the end.
        case '-':
            while (next < text.size() && text[next] == '-') {
                ++next;
            }
            break;
        case ',':
        case ';':
        case '?':
            accept = !followed_by_end(i + 1) && !(c == '?' && text[i + 1] == '?');
            break;
        // A run of '!' is taken whole or not at all, depending on whether a blank or the end
        // follows it.
        case '!': {
            while (next < text.size() && text[next] == '!') {
                ++next;
            }
            accept = !followed_by_end(next);
            break;
        }
        default:
            break;
        }
        if (!accept) {
            break;
        }
        i = next;
        end = next;
    }
    return end;
}

// '"' may appear in the local part but not as its first byte.
bool is_email_name_char(char c, bool first) noexcept {
    if (is_ascii_alnum(c)) {
        return true;
    }
    const std::string_view extra = first ? "-;:&=+$,._" : "-;:&=+$,\"._";
    return extra.find(c) != std::string_view::npos;
}

// A fuzzy host (no scheme) with a known top-level domain, a port and a path; 0 if none.
std::size_t match_fuzzy_host(std::string_view text, std::size_t pos, PathMemo &memo) {
    // Needs two or more labels ending in a known top-level domain, so "example.com:8080/x" matches
    // through the path while "localhost:80" does not. A host that does not end cleanly yields 0
    // rather than a shorter match.
    const HostScan host = scan_host(text, pos);
    if (host.labels < 2 ||
        !is_known_tld(text.substr(host.last_label, host.end - host.last_label))) {
        return 0;
    }
    std::size_t end = scan_port(text, host.end);
    if (!host_terminates(text, end)) {
        return 0;
    }
    end = scan_path(text, end, memo);
    return end - pos;
}

// The first code point may not be one of "$+<=>^`|". A preceding '.', ':', '/', '\', '-', '_' or
// '@' refuses a start, so "a_b.com" is not matched from 'b'. Those same ASCII symbols do count as
// a boundary before the link, since is_zpcc leaves them out.
bool fuzzy_link_may_start(std::string_view text, std::size_t pos, char32_t before_text) noexcept {
    const char32_t first = at(text, pos);
    if (std::string_view("$+<=>^`|").find(static_cast<char>(first < 0x80 ? first : 0)) !=
            std::string_view::npos &&
        first < 0x80) {
        return false;
    }
    if (pos == 0 && before_text == 0) {
        return true;
    }
    const char32_t before = pos == 0 ? before_text : text::decode_utf8_before(text, pos).code;
    if (before < 0x80 &&
        std::string_view(".:/\\-_@").find(static_cast<char>(before)) != std::string_view::npos) {
        return false;
    }
    if (before < 0x80 &&
        std::string_view("$+<=>^`|").find(static_cast<char>(before)) != std::string_view::npos) {
        return true;
    }
    return before == 0xFF5C || is_zpcc(before);
}

// An address starts only after a separator, '"', '(', whitespace or a control, or at the very
// start when no code point precedes it.
bool email_may_start(std::string_view text, std::size_t pos, char32_t before_text) noexcept {
    if (pos == 0 && before_text == 0) {
        return true;
    }
    const char32_t before = pos == 0 ? before_text : text::decode_utf8_before(text, pos).code;
    return is_separator(before) || before == '"' || before == '(' || is_zcc(before);
}

std::size_t match_email(std::string_view text, std::size_t pos, bool known_tld) {
    std::size_t i = pos;
    if (i >= text.size() || !is_email_name_char(text[i], true)) {
        return 0;
    }
    ++i;
    while (i < text.size() && is_email_name_char(text[i], false)) {
        ++i;
    }
    if (i >= text.size() || text[i] != '@') {
        return 0;
    }
    const HostScan host = scan_host(text, i + 1);
    if (host.labels < (known_tld ? 2 : 1) ||
        (known_tld && !is_known_tld(text.substr(host.last_label, host.end - host.last_label)))) {
        return 0;
    }
    if (!host_terminates(text, host.end)) {
        return 0;
    }
    return host.end - pos;
}

// lower must already be lowercase; only text is folded.
bool starts_with_nocase(std::string_view text, std::string_view lower) noexcept {
    if (text.size() < lower.size()) {
        return false;
    }
    for (std::size_t i = 0; i < lower.size(); ++i) {
        if (ascii_lower(text[i]) != lower[i]) {
            return false;
        }
    }
    return true;
}

} // namespace

// Steps back over scheme characters, then forward to the first letter, and returns the length only
// if that whole tail is "http", "https" or "ftp" in any case. "see HTTPS" gives 5, and "xhttp"
// gives 0.
std::size_t scheme_before(std::string_view text) noexcept {
    std::size_t start = text.size();
    while (start > 0 && (is_ascii_alnum(text[start - 1]) || text[start - 1] == '.' ||
                         text[start - 1] == '+' || text[start - 1] == '-')) {
        --start;
    }
    while (start < text.size() && !is_ascii_alpha(text[start])) {
        ++start;
    }
    const std::string_view scheme = text.substr(start);
    for (std::string_view known :
         {std::string_view("http"), std::string_view("https"), std::string_view("ftp")}) {
        if (scheme.size() == known.size() && starts_with_nocase(scheme, known)) {
            return scheme.size();
        }
    }
    return 0;
}

std::size_t match_scheme_link(std::string_view text, std::size_t pos, PathMemo &memo) {
    std::size_t scheme = 0;
    for (std::string_view known :
         {std::string_view("https://"), std::string_view("http://"), std::string_view("ftp://")}) {
        if (starts_with_nocase(text.substr(pos), known)) {
            scheme = known.size();
            break;
        }
    }
    if (scheme == 0) {
        return 0;
    }
    const std::size_t i = pos + scheme;
    const HostScan host = scan_host(text, i);
    if (host.labels == 0) {
        return 0;
    }
    std::size_t end = scan_port(text, host.end);
    if (!host_terminates(text, end)) {
        return 0;
    }
    end = scan_path(text, end, memo);
    while (end > pos && text[end - 1] == '*') {
        --end;
    }
    return end - pos;
}

std::vector<LinkMatch> find_links(std::string_view text, char32_t before_text) {
    std::vector<LinkMatch> matches;
    PathMemo memo;
    std::size_t pos = 0;
    // End of the current blank-delimited word; while pos lies inside it, the word test is not
    // repeated.
    std::size_t word_end = 0;
    while (pos < text.size()) {
        if (pos >= word_end) {
            // Addresses never contain spaces and always contain '.', '@', ':' or '/': words
            // without any of them are skipped whole.
            while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' ||
                                         text[pos] == '\n' || text[pos] == '\r')) {
                ++pos;
            }
            if (pos >= text.size()) {
                break;
            }
            word_end = std::min(text.find_first_of(" \t\n\r", pos), text.size());
            if (text.substr(pos, word_end - pos).find_first_of(".@:/") == std::string_view::npos) {
                pos = word_end;
                continue;
            }
        }
        const char c = text[pos];
        std::size_t length = 0;
        LinkMatch match;
        // Scheme links start only at an ASCII letter not joined to a letter or digit before it. At
        // pos 0 the code point before is taken as a space, so before_text plays no part here.
        if (is_ascii_alpha(c) && (pos == 0 || !is_ascii_alnum(text[pos - 1]))) {
            const std::size_t scheme_length = match_scheme_link(text, pos, memo);
            const char32_t before = pos == 0 ? U' ' : text::decode_utf8_before(text, pos).code;
            if (scheme_length > 0 && before != '_' &&
                (pos == 0 || is_zpcc(before) || is_separator(before) || before == '"' ||
                 before == '(')) {
                length = scheme_length;
                match.url = std::string(text.substr(pos, length));
                match.text = link_display_text(match.url);
            }
        }
        // A non-ASCII byte, or a byte that may open an e-mail name, is needed for both the e-mail
        // and the fuzzy-host attempts.
        const bool may_begin = static_cast<unsigned char>(c) >= 0x80 || is_email_name_char(c, true);
        // mailto: links use the lenient match_email, so "mailto:me@host" matches; length includes
        // the 7-byte prefix.
        if (length == 0 && (c == 'm' || c == 'M') &&
            starts_with_nocase(text.substr(pos), "mailto:") &&
            (pos == 0 || (!is_ascii_alnum(text[pos - 1]) && text[pos - 1] != '_'))) {
            const std::size_t email = match_email(text, pos + 7, false);
            if (email > 0) {
                length = 7 + email;
                match.url = std::string(text.substr(pos, length));
                match.text = link_display_text(match.url);
            }
        }
        // A protocol-relative "//host" needs two labels or more, or a host of exactly "localhost"
        // in any case (the length test refuses "localhostx"). It may not follow ':', '/' or '_'.
        if (length == 0 && c == '/' && text.substr(pos).starts_with("//") &&
            pos + 2 < text.size()) {
            const char32_t before = pos == 0 ? U' ' : text::decode_utf8_before(text, pos).code;
            if (before != ':' && before != '/' && before != '_' &&
                (pos == 0 || is_zpcc(before) || is_separator(before))) {
                const HostScan host = scan_host(text, pos + 2);
                const bool localhost =
                    host.labels == 1 &&
                    starts_with_nocase(text.substr(pos + 2, host.end - pos - 2), "localhost") &&
                    host.end - pos - 2 == 9;
                if (host.labels >= 2 || localhost) {
                    std::size_t end = scan_port(text, host.end);
                    if (host_terminates(text, end)) {
                        end = scan_path(text, end, memo);
                        length = end - pos;
                        match.url = std::string(text.substr(pos, length));
                        match.text = link_display_text(match.url);
                    }
                }
            }
        }
        if (length == 0 && may_begin) {
            if (email_may_start(text, pos, before_text)) {
                length = match_email(text, pos, true);
                if (length > 0) {
                    match.url = "mailto:" + std::string(text.substr(pos, length));
                    match.text = link_display_text(match.url).substr(7);
                }
            }
            if (length == 0 && fuzzy_link_may_start(text, pos, before_text)) {
                length = match_fuzzy_host(text, pos, memo);
                if (length > 0) {
                    match.url = "http://" + std::string(text.substr(pos, length));
                    match.text = link_display_text(match.url).substr(7);
                }
            }
        }
        if (length == 0) {
            // With no match, pos advances one code point, and at least one byte, so each start is
            // tried once.
            pos += width(text, pos) == 0 ? 1 : width(text, pos);
            continue;
        }
        match.start = pos;
        match.end = pos + length;
        // A match is skipped whole, so matches never overlap and come out in order of their start.
        matches.push_back(std::move(match));
        pos += length;
    }
    return matches;
}

std::string link_display_text(std::string_view url) {
    static constexpr std::string_view kKeepEncoded = ";/?:@&=+$,#";
    std::string out;
    out.reserve(url.size());
    std::size_t i = 0;
    while (i < url.size()) {
        if (url[i] != '%') {
            out.push_back(url[i]);
            ++i;
            continue;
        }
        // Collect a run of %XX bytes and decode it if it is valid UTF-8.
        std::string bytes;
        std::size_t j = i;
        // bytes collects every escape in the run. source follows the matching place in url at
        // three bytes per decoded byte, so kept escapes are copied from the original text with
        // their case unchanged.
        while (j + 2 < url.size() && url[j] == '%' && text::hex_digit_value(url[j + 1]) >= 0 &&
               text::hex_digit_value(url[j + 2]) >= 0) {
            bytes.push_back(static_cast<char>(text::hex_digit_value(url[j + 1]) * 16 +
                                              text::hex_digit_value(url[j + 2])));
            j += 3;
        }
        if (bytes.empty()) {
            out.push_back('%');
            ++i;
            continue;
        }
        std::size_t k = 0;
        std::size_t source = i;
        while (k < bytes.size()) {
            const text::DecodedChar decoded = text::decode_utf8(bytes, k);
            // A one-byte U+FFFD result is treated as an invalid byte, unless that byte is 0xEF.
            const bool valid = !(decoded.code == 0xFFFD && decoded.length == 1 &&
                                 static_cast<unsigned char>(bytes[k]) != 0xEF);
            const bool keep =
                decoded.code < 0x80 &&
                (kKeepEncoded.find(static_cast<char>(decoded.code)) != std::string_view::npos ||
                 decoded.code == '%');
            if (!valid || keep) {
                out.append(url.substr(source, 3 * decoded.length));
            } else {
                out.append(bytes.substr(k, decoded.length));
            }
            source += 3 * decoded.length;
            k += decoded.length;
        }
        i = j;
    }
    return out;
}

} // namespace quorvello::markdown
