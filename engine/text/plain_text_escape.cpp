/*
 * Escapes plain text in two passes. escape_characters() backslashes the inline characters and
 * doubles backslashes over the whole text. Then each line, split on '\n', gets the start-of-line
 * escapes for ordered, heading, quote or bullet markers and for rule runs. The character pass runs
 * first so that the backslashes the line passes insert are not doubled.
 */
#include "engine/text/plain_text_escape.h"

#include "engine/text/white_space.h"

#include <cstddef>

namespace quorvello::text {

namespace {

constexpr std::string_view kEscapedCharacters = "`*_{}[]<>|";

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

/// True when position `at` of a line is whitespace or the end of the line.
bool space_or_end(std::string_view line, std::size_t at) {
    return at >= line.size() || is_ascii_space(line[at]);
}

std::size_t indent_of(std::string_view line) {
    std::size_t at = 0;
    while (at < line.size() && is_blank(line[at])) {
        ++at;
    }
    return at;
}

std::string escape_characters(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        if (c == '\\') {
            out += "\\\\";
        } else if (kEscapedCharacters.find(c) != std::string_view::npos) {
            out += '\\';
            out += c;
        } else {
            out += c;
        }
    }
    return out;
}

/// "12. x" or "3) x": a backslash before the delimiter.
void escape_ordered_marker(std::string &line) {
    std::size_t at = indent_of(line);
    const std::size_t digits_start = at;
    while (at < line.size() && is_digit(line[at])) {
        ++at;
    }
    // No digits, nothing after them, or a delimiter other than '.' or ')' leaves the line alone.
    // "3.14" passes this check but fails the whitespace check next.
    if (at == digits_start || at >= line.size() || (line[at] != '.' && line[at] != ')')) {
        return;
    }
    if (space_or_end(line, at + 1)) {
        line.insert(at, 1, '\\');
    }
}

/// "# x", "> x", "+ x", "- x": a backslash before the marker.
void escape_leading_marker(std::string &line) {
    const std::size_t start = indent_of(line);
    if (start >= line.size()) {
        return;
    }
    std::size_t end = start;
    if (line[start] == '#') {
        while (end < line.size() && line[end] == '#') {
            ++end;
        }
        // Seven or more hashes cannot open a heading, so "####### x" is kept.
        if (end - start > 6) {
            return;
        }
    } else if (line[start] == '>' || line[start] == '+' || line[start] == '-') {
        end = start + 1;
    } else {
        return;
    }
    if (space_or_end(line, end)) {
        line.insert(start, 1, '\\');
    }
}

/// "---" or "==": a backslash before the run, so it is neither a rule nor an underline.
void escape_rule_line(std::string &line) {
    const std::size_t start = indent_of(line);
    if (start >= line.size() || (line[start] != '-' && line[start] != '=')) {
        return;
    }
    const char mark = line[start];
    std::size_t end = start;
    while (end < line.size() && line[end] == mark) {
        ++end;
    }
    const std::size_t needed = mark == '-' ? 3 : 2;
    if (end - start < needed) {
        return;
    }
    // Only whitespace may follow the run, so "--- x" is kept.
    for (std::size_t at = end; at < line.size(); ++at) {
        if (!is_ascii_space(line[at])) {
            return;
        }
    }
    line.insert(start, 1, '\\');
}

} // namespace

std::string escape_plain_text(std::string_view text) {
    const std::string escaped = escape_characters(text);
    std::string out;
    out.reserve(escaped.size() + 16);
    std::size_t line_start = 0;
    // The loop runs at least once, so empty text yields one empty line and returns "". A trailing
    // '\n' leaves a final empty line, which keeps that newline in the output.
    while (true) {
        const std::size_t newline = escaped.find('\n', line_start);
        const std::size_t line_end = newline == std::string::npos ? escaped.size() : newline;
        std::string line = escaped.substr(line_start, line_end - line_start);
        escape_ordered_marker(line);
        // The order matters for "- - -": the marker escape puts a backslash first, so the rule
        // check below no longer finds '-' at the line's start and adds no second backslash.
        escape_leading_marker(line);
        escape_rule_line(line);
        out += line;
        if (newline == std::string::npos) {
            break;
        }
        out += '\n';
        line_start = newline + 1;
    }
    return out;
}

} // namespace quorvello::text
