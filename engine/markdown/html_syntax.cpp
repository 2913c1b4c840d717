/*
 * Recognizes raw HTML by the CommonMark rules. `scan_inline_html` measures a comment, processing
 * instruction, CDATA section, declaration or tag at a position. `html_block_start` sorts a line
 * into one of the seven HTML block kinds, and `html_block_ends` says whether a line closes a block
 * of kinds 1 to 5. The scanners answer the construct's length counted from `pos`, with 0 meaning
 * no match. Names are compared ASCII case-insensitively against lowercase patterns.
 */
#include "engine/markdown/html_syntax.h"

#include <array>

#include "engine/markdown/unicode.h"
#include "engine/text/white_space.h"

namespace quorvello::markdown {
namespace {

// Only `text` is folded to lowercase, so `lower` must already be lowercase to ever match.
bool equals_nocase(std::string_view text, std::string_view lower) noexcept {
    if (text.size() != lower.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (ascii_lower(text[i]) != lower[i]) {
            return false;
        }
    }
    return true;
}

bool starts_with_nocase(std::string_view text, std::string_view lower) noexcept {
    return text.size() >= lower.size() && equals_nocase(text.substr(0, lower.size()), lower);
}

// This is a plain scan over every start position; the first-byte test avoids the full comparison
// at most positions.
bool contains_nocase(std::string_view text, std::string_view lower) noexcept {
    if (lower.size() > text.size()) {
        return false;
    }
    for (std::size_t i = 0; i + lower.size() <= text.size(); ++i) {
        if (ascii_lower(text[i]) == lower[0] &&
            equals_nocase(text.substr(i, lower.size()), lower)) {
            return true;
        }
    }
    return false;
}

std::size_t skip_html_space(std::string_view text, std::size_t pos) noexcept {
    while (pos < text.size() && text::is_ascii_space(text[pos])) {
        ++pos;
    }
    return pos;
}

// If there is no letter at `pos` the result is `pos` itself, which callers read as no name. For
// example, `<div-x>` scanned from 1 gives 6.
std::size_t scan_tag_name(std::string_view text, std::size_t pos) noexcept {
    if (pos >= text.size() || !is_ascii_alpha(text[pos])) {
        return pos;
    }
    ++pos;
    while (pos < text.size() && (is_ascii_alnum(text[pos]) || text[pos] == '-')) {
        ++pos;
    }
    return pos;
}

// Returns the position after one attribute (leading whitespace included), or `pos` if none.
std::size_t scan_attribute(std::string_view text, std::size_t pos) noexcept {
    std::size_t i = skip_html_space(text, pos);
    // An attribute must be preceded by at least one whitespace byte; `i == pos` means there was
    // none.
    if (i == pos || i >= text.size()) {
        return pos;
    }
    const char first = text[i];
    if (!(is_ascii_alpha(first) || first == '_' || first == ':')) {
        return pos;
    }
    ++i;
    while (i < text.size() && (is_ascii_alnum(text[i]) || text[i] == '_' || text[i] == '.' ||
                               text[i] == ':' || text[i] == '-')) {
        ++i;
    }
    const std::size_t after_name = i;
    std::size_t j = skip_html_space(text, i);
    // A bare attribute name with no `=` is a complete attribute.
    if (j >= text.size() || text[j] != '=') {
        return after_name;
    }
    j = skip_html_space(text, j + 1);
    if (j >= text.size()) {
        return after_name;
    }
    const char quote = text[j];
    if (quote == '"' || quote == '\'') {
        // `find` searches the rest of the whole text, so a quoted value may span line breaks. With
        // no closing quote the attribute ends after its name, and the stray quote then makes the
        // tag fail.
        const std::size_t close = text.find(quote, j + 1);
        return close == std::string_view::npos ? after_name : close + 1;
    }
    // An unquoted value stops at whitespace or any byte of `kStop`. An empty value falls back to
    // the name's end, where the leftover `=` then fails the tag.
    std::size_t k = j;
    static constexpr std::string_view kStop = "\"'=<>`";
    while (k < text.size() && !text::is_ascii_space(text[k]) &&
           kStop.find(text[k]) == std::string_view::npos) {
        ++k;
    }
    return k == j ? after_name : k;
}

// The byte at `pos` is taken to be `<` and is not checked here.
std::size_t scan_open_tag(std::string_view text, std::size_t pos) noexcept {
    std::size_t i = scan_tag_name(text, pos + 1);
    if (i == pos + 1) {
        return 0;
    }
    for (;;) {
        const std::size_t next = scan_attribute(text, i);
        if (next == i) {
            break;
        }
        i = next;
    }
    i = skip_html_space(text, i);
    // An optional `/` before `>` allows self-closing tags: `<br/>` gives 5.
    if (i < text.size() && text[i] == '/') {
        ++i;
    }
    if (i < text.size() && text[i] == '>') {
        return i + 1 - pos;
    }
    return 0;
}

// Closing tags take no attributes, only whitespace before `>`: `</p >` gives 5.
std::size_t scan_closing_tag(std::string_view text, std::size_t pos) noexcept {
    std::size_t i = scan_tag_name(text, pos + 2);
    if (i == pos + 2) {
        return 0;
    }
    i = skip_html_space(text, i);
    if (i < text.size() && text[i] == '>') {
        return i + 1 - pos;
    }
    return 0;
}

// With no end marker the result is 0, so an unterminated comment or instruction is not HTML at
// all.
std::size_t scan_until(std::string_view text, std::size_t from, std::string_view end,
                       std::size_t pos) noexcept {
    const std::size_t found = text.find(end, from);
    return found == std::string_view::npos ? 0 : found + end.size() - pos;
}

// Matched through `equals_nocase` by a linear scan, so `<DIV>` counts as well.
constexpr std::array<std::string_view, 62> kBlockTags = {
    "address",  "article",  "aside",    "base",       "basefont", "blockquote", "body",   "caption",
    "center",   "col",      "colgroup", "dd",         "details",  "dialog",     "dir",    "div",
    "dl",       "dt",       "fieldset", "figcaption", "figure",   "footer",     "form",   "frame",
    "frameset", "h1",       "h2",       "h3",         "h4",       "h5",         "h6",     "head",
    "header",   "hr",       "html",     "iframe",     "legend",   "li",         "link",   "main",
    "menu",     "menuitem", "nav",      "noframes",   "ol",       "optgroup",   "option", "p",
    "param",    "search",   "section",  "summary",    "table",    "tbody",      "td",     "tfoot",
    "th",       "thead",    "title",    "tr",         "track",    "ul"};

bool is_block_tag(std::string_view name) noexcept {
    for (std::string_view tag : kBlockTags) {
        if (equals_nocase(name, tag)) {
            return true;
        }
    }
    return false;
}

// The tag must be followed by the end of the line, whitespace or `>`, so `<prefix` does not start
// a kind 1 block.
bool kind1_start(std::string_view line) noexcept {
    for (std::string_view tag : {std::string_view("<pre"), std::string_view("<script"),
                                 std::string_view("<style"), std::string_view("<textarea")}) {
        if (starts_with_nocase(line, tag)) {
            const std::size_t after = tag.size();
            if (after == line.size() || text::is_ascii_space(line[after]) || line[after] == '>') {
                return true;
            }
        }
    }
    return false;
}

// After the name, only the end of the line, whitespace, `>` or `/>` may follow; anything later on
// the line is not examined.
bool kind6_start(std::string_view line) noexcept {
    std::size_t i = 1;
    if (i < line.size() && line[i] == '/') {
        ++i;
    }
    const std::size_t name_end = scan_tag_name(line, i);
    if (name_end == i || !is_block_tag(line.substr(i, name_end - i))) {
        return false;
    }
    if (name_end == line.size() || text::is_ascii_space(line[name_end]) || line[name_end] == '>') {
        return true;
    }
    return line.substr(name_end).starts_with("/>");
}

// The line must hold one complete tag followed by nothing but whitespace.
bool kind7_start(std::string_view line) noexcept {
    std::size_t length = scan_html_tag(line, 0);
    if (length == 0) {
        return false;
    }
    // Script, style, pre and textarea belong to kind 1 only.
    const bool closing = line.size() > 1 && line[1] == '/';
    const std::size_t name_start = closing ? 2 : 1;
    const std::string_view name =
        line.substr(name_start, scan_tag_name(line, name_start) - name_start);
    if (equals_nocase(name, "script") || equals_nocase(name, "style") ||
        equals_nocase(name, "pre") || equals_nocase(name, "textarea")) {
        return false;
    }
    return skip_html_space(line, length) == line.size();
}

} // namespace

std::size_t scan_html_tag(std::string_view text, std::size_t pos) noexcept {
    // At least `<` and one more byte are needed before the closing-tag test below reads `pos + 1`.
    if (pos + 1 >= text.size()) {
        return 0;
    }
    if (text[pos + 1] == '/') {
        return scan_closing_tag(text, pos);
    }
    return scan_open_tag(text, pos);
}

std::size_t scan_inline_html(std::string_view text, std::size_t pos) noexcept {
    const std::string_view rest = text.substr(pos);
    // With three bytes known to exist, the declaration test below can read `rest[1]` and
    // `rest[2]`.
    if (rest.size() < 3) {
        return 0;
    }
    if (rest.starts_with("<!--")) {
        // `<!-->` and `<!--->` are taken as complete empty comments before the search for `-->`.
        if (rest.starts_with("<!-->")) {
            return 5;
        }
        if (rest.starts_with("<!--->")) {
            return 6;
        }
        return scan_until(text, pos + 4, "-->", pos);
    }
    if (rest.starts_with("<?")) {
        return scan_until(text, pos + 2, "?>", pos);
    }
    if (rest.starts_with("<![CDATA[")) {
        return scan_until(text, pos + 9, "]]>", pos);
    }
    // A declaration such as `<!DOCTYPE html>` ends at the first `>`.
    if (rest[1] == '!' && is_ascii_alpha(rest[2])) {
        return scan_until(text, pos + 2, ">", pos);
    }
    return scan_html_tag(text, pos);
}

// Returns 0 for lines shorter than two bytes or not starting with `<`. Kind 7 is tried only when
// the caller allows it through `can_be_kind7`.
int html_block_start(std::string_view line, bool can_be_kind7) noexcept {
    if (line.size() < 2 || line[0] != '<') {
        return 0;
    }
    if (kind1_start(line)) {
        return 1;
    }
    if (line.starts_with("<!--")) {
        return 2;
    }
    if (line.starts_with("<?")) {
        return 3;
    }
    if (line.size() >= 3 && line[1] == '!' && is_ascii_alpha(line[2])) {
        return 4;
    }
    if (line.starts_with("<![CDATA[")) {
        return 5;
    }
    if (kind6_start(line)) {
        return 6;
    }
    if (can_be_kind7 && kind7_start(line)) {
        return 7;
    }
    return 0;
}

// Kind 1 closes on any of the four closing tags, whichever one opened the block. Kinds 6, 7 and
// any other number always answer false here.
bool html_block_ends(int kind, std::string_view line) noexcept {
    switch (kind) {
    case 1:
        return contains_nocase(line, "</pre>") || contains_nocase(line, "</script>") ||
               contains_nocase(line, "</style>") || contains_nocase(line, "</textarea>");
    case 2:
        return line.find("-->") != std::string_view::npos;
    case 3:
        return line.find("?>") != std::string_view::npos;
    case 4:
        return line.find('>') != std::string_view::npos;
    case 5:
        return line.find("]]>") != std::string_view::npos;
    default:
        return false;
    }
}

} // namespace quorvello::markdown
