/*
 * Builds a heading outline line by line, without a Markdown parse. outline_from_lines cuts the
 * text at each '\n' and feeds every line, in source order, to one OutlineScanner until 200
 * headings are collected. The scanner carries three pieces of state from line to line: the open
 * code fence, the previous line that could still become setext heading text, and the 1-based line
 * counter. Fenced lines are skipped, ATX lines become headings at once, and a setext underline
 * turns the remembered previous line into a heading.
 */
#include "engine/render/outline.h"

#include "engine/text/white_space.h"

#include <optional>

namespace quorvello::render {
namespace {

bool is_blank(std::string_view s) {
    return text::trim_ascii_space(s).empty();
}

/// Up to three leading spaces, as CommonMark allows before block markers.
std::size_t leading_spaces(std::string_view line) {
    // Counts every leading space, not just three; callers reject more than three themselves.
    std::size_t n = 0;
    while (n < line.size() && line[n] == ' ') {
        ++n;
    }
    return n;
}

// The opening fence's character and run length; only a line with the same character and a run at
// least as long closes it.
struct FenceMark {
    char marker;
    std::size_t run;
};

std::optional<FenceMark> fence_mark(std::string_view line) {
    const std::size_t indent = leading_spaces(line);
    // A blank or all-space line is never a fence; tabs do not count as indent.
    if (indent > 3 || indent >= line.size()) {
        return std::nullopt;
    }
    const char marker = line[indent];
    if (marker != '`' && marker != '~') {
        return std::nullopt;
    }
    std::size_t run = 0;
    // Whatever follows the run (an info string such as "js") is ignored, so "```js" opens a fence
    // with run 3.
    while (indent + run < line.size() && line[indent + run] == marker) {
        ++run;
    }
    if (run < 3) {
        return std::nullopt;
    }
    return FenceMark{marker, run};
}

// The '#' run must start at column 0. Example: "## Intro ##" gives level 2, rest "Intro ##", and
// trimming from the end stops at 'o', giving "Intro".
std::optional<OutlineHeading> atx_heading(std::string_view line, std::size_t number) {
    std::size_t level = 0;
    while (level < line.size() && line[level] == '#') {
        ++level;
    }
    // "#", "#text" and a run of seven '#' are not headings.
    if (level == 0 || level > 6 || level >= line.size() || !text::is_ascii_space(line[level])) {
        return std::nullopt;
    }
    std::string_view rest = line.substr(level);
    while (!rest.empty() && text::is_ascii_space(rest.front())) {
        rest.remove_prefix(1);
    }
    if (rest.empty()) {
        return std::nullopt;
    }
    // A closing run of '#' and trailing blanks is dropped, but the text keeps its first
    // character, so a heading made only of '#' still has a name.
    std::size_t end = rest.size();
    // The end > 1 bound keeps one character: "# ###" gives rest "###" and the text "#".
    while (end > 1 && (rest[end - 1] == '#' || text::is_ascii_space(rest[end - 1]))) {
        --end;
    }
    return OutlineHeading{std::string(rest.substr(0, end)), number, static_cast<int>(level)};
}

/// 1 for a `=` underline, 2 for a `-` underline, 0 otherwise.
int setext_level(std::string_view line) {
    const std::size_t indent = leading_spaces(line);
    if (indent > 3) {
        return 0;
    }
    const std::string_view body = text::trim_ascii_space_end(line.substr(indent));
    // The body must repeat one character, so "==" and "  ---  " count but "= =" and "=-" do not.
    if (body.empty() || body.find_first_not_of(body.front()) != std::string_view::npos) {
        return 0;
    }
    if (body.front() == '=') {
        return 1;
    }
    return body.front() == '-' ? 2 : 0;
}

class OutlineScanner {
public:
    // Fences come first, then ATX, then underlines; each of these clears m_previous so an
    // underline after a heading or a fence never uses older text.
    void scan(std::string_view line) {
        ++m_number;
        if (skip_fenced(line)) {
            m_previous.reset();
            return;
        }
        if (auto heading = atx_heading(line, m_number)) {
            m_headings.push_back(std::move(*heading));
            m_previous.reset();
            return;
        }
        // Without remembered text (after a blank line, say) the underline falls through and is not
        // kept as text. Example: "Title\n---" gives {"Title", 1, 2}, with the text's line, not the
        // underline's.
        if (const int level = setext_level(line); level != 0 && m_previous) {
            m_headings.push_back(OutlineHeading{
                std::string(text::trim_ascii_space(m_previous->text)), m_previous->number, level});
            m_previous.reset();
            return;
        }
        // A run of only '-' or '=' (a thematic break, say) is never heading text itself.
        const bool can_be_text = !is_blank(line) && setext_level(line) == 0;
        // Holds a view into the caller's text; the heading copies it into a std::string before
        // outline_from_lines returns.
        m_previous = can_be_text ? std::optional<Line>{Line{line, m_number}} : std::nullopt;
    }

    bool full() const { return m_headings.size() >= kMaxOutlineHeadings; }
    std::vector<OutlineHeading> take() { return std::move(m_headings); }

private:
    struct Line {
        std::string_view text;
        std::size_t number;
    };

    /// True when the line opens, closes or sits inside a fence.
    bool skip_fenced(std::string_view line) {
        const auto mark = fence_mark(line);
        if (m_fence) {
            // An unclosed fence hides every later line, so none of them can add a heading.
            if (mark && mark->marker == m_fence->marker && mark->run >= m_fence->run) {
                m_fence.reset();
            }
            return true;
        }
        if (mark) {
            m_fence = mark;
            return true;
        }
        return false;
    }

    std::vector<OutlineHeading> m_headings;
    std::optional<FenceMark> m_fence;
    std::optional<Line> m_previous;
    std::size_t m_number = 0;
};

} // namespace

std::vector<OutlineHeading> outline_from_lines(std::string_view text) {
    OutlineScanner scanner;
    std::size_t start = 0;
    // The <= bound gives a trailing newline a final empty line, and empty text one empty line.
    // Fullness is checked before each line, and a line adds at most one heading, so the result
    // never exceeds 200.
    while (start <= text.size() && !scanner.full()) {
        const std::size_t newline = text.find('\n', start);
        const std::size_t end = newline == std::string_view::npos ? text.size() : newline;
        scanner.scan(text.substr(start, end - start));
        if (newline == std::string_view::npos) {
            break;
        }
        start = newline + 1;
    }
    return scanner.take();
}

} // namespace quorvello::render
