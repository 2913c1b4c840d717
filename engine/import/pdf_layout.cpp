/*
 * Lays out one PDF page as Markdown parts in reading order, adding to the layout's counts of
 * footers, tables and figures as it goes. Boxes with non-finite geometry are dropped first, then
 * page-number footers. Stroked paths, apart from page frames, are grouped into touching clusters,
 * and each cluster becomes a ruled table or a vector figure. Images not already inside a region
 * become figures. Text outside every region may lose a side column, and the rest is formed into
 * lines and written as contents tables, headings, list items or paragraphs. A stable sort by
 * vertical reading position, then x, orders the parts; a page with more than kMaxPaths paths is
 * refused.
 */
#include "engine/import/pdf_layout.h"

#include "engine/pdf/text_lines.h"
#include "engine/text/plain_text_escape.h"
#include "engine/text/utf8.h"
#include "engine/text/white_space.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

namespace quorvello::imports {

namespace {

using pdf::Box;
using pdf::GraphicBox;
using pdf::GraphicKind;
using pdf::TextBox;
using pdf::TextLine;

// A text box is a footer candidate only when its y exceeds this share of the page height: on a
// 792-high page, y must be above 720.72.
constexpr double kFooterBand = 0.91;
// Past this count the page fails with kTooManyPathsMessage; cluster_paths tests every path against
// every existing cluster, so its cost grows with the square of the count.
constexpr std::size_t kMaxPaths = 5'000;
// Two boxes join one cluster when their gap on each axis is at most this much.
constexpr double kClusterReach = 3;
// A member thinner than this counts as a rule: a horizontal one when wider than
// kHorizontalRuleLength, a vertical one when taller than kVerticalRuleLength.
constexpr double kRuleThickness = 1.5;
constexpr double kHorizontalRuleLength = 12;
constexpr double kVerticalRuleLength = 8;
// Sorted edge values no more than this far above their predecessor merge into one edge.
constexpr double kEdgeMerge = 2;
// Used when a page has no text to measure.
constexpr double kDefaultBodySize = 12;

// box is the union of members; members keeps each path box so ruled_table can sort rules from
// other strokes.
struct Cluster {
    Box box;
    std::vector<Box> members;
};

// Clamps a double into a range an integer conversion can take.
long long to_integer(double value) {
    // NaN and infinities map to 0. Clamping to ±1e15 keeps llround inside long long's range, and
    // llround rounds halves away from zero: 2.5 gives 3.
    if (!std::isfinite(value)) {
        return 0;
    }
    return std::llround(std::clamp(value, -1e15, 1e15));
}

// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so "é" (two bytes) counts as
// 1.
std::size_t code_points(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) {
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return count;
}

std::string trimmed(std::string_view text) {
    return std::string(text::trim_ascii_space(text));
}

// Drops ASCII and Unicode spaces (no-break, ideographic, line and paragraph separators, BOM, the
// U+2000 to U+200A run and others), so that a heading matches an outline title however it is
// spaced.
std::string without_white_space(std::string_view text) {
    std::string result;
    for (std::size_t at = 0; at < text.size();) {
        const text::DecodedChar decoded = text::decode_utf8(text, at);
        const char32_t code = decoded.code;
        const bool space = code == ' ' || code == '\t' || code == '\n' || code == '\r' ||
                           code == '\f' || code == '\v' || code == 0xA0 || code == 0x3000 ||
                           code == 0x2028 || code == 0x2029 || code == 0xFEFF ||
                           (code >= 0x2000 && code <= 0x200A) || code == 0x202F || code == 0x205F ||
                           code == 0x1680;
        if (!space) {
            result.append(text.substr(at, decoded.length));
        }
        // Steps at least one byte, so a zero-length decode cannot stall the loop.
        at += std::max<std::size_t>(decoded.length, 1);
    }
    return result;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// "N / M" (or the full-width slash) with this page's number and the page count.
bool is_page_footer(std::string_view text, int page, int page_count) {
    // On page 3 of 12, "3 / 12", "3/12" and the full-width form match; "3 / 11" does not, and "31
    // / 12" fails because "1 / 12" does not start with a slash.
    const std::string value = trimmed(text);
    const std::string number = std::to_string(page);
    const std::string count = std::to_string(page_count);
    std::string_view rest = value;
    if (!rest.starts_with(number)) {
        return false;
    }
    rest.remove_prefix(number.size());
    rest = text::trim_ascii_space(rest);
    if (rest.starts_with("/")) {
        rest.remove_prefix(1);
    } else if (rest.starts_with("\xEF\xBC\x8F")) {
        rest.remove_prefix(3);
    } else {
        return false;
    }
    return text::trim_ascii_space(rest) == count;
}

// Keeps only boxes that are not both in the footer band and in footer form. Each removal adds to
// `footers`, which is never reset here.
std::vector<TextBox> drop_footers(std::vector<TextBox> texts, const PdfPageInput &input,
                                  int &footers) {
    std::vector<TextBox> kept;
    kept.reserve(texts.size());
    for (TextBox &box : texts) {
        if (box.y > kFooterBand * input.height &&
            is_page_footer(box.text, input.page, input.page_count)) {
            ++footers;
        } else {
            kept.push_back(std::move(box));
        }
    }
    return kept;
}

// Each box is widened by kClusterReach on every side: a box ending at x = 100 touches one starting
// at 103, but not one starting at 103.5.
bool touches(const Box &a, const Box &b) {
    return a.x - kClusterReach <= b.right() && a.right() + kClusterReach >= b.x &&
           a.y - kClusterReach <= b.bottom() && a.bottom() + kClusterReach >= b.y;
}

// Each new path absorbs every existing cluster whose union box it touches, so a path that bridges
// two clusters joins them into one.
std::vector<Cluster> cluster_paths(const std::vector<Box> &paths) {
    std::vector<Cluster> clusters;
    for (const Box &path : paths) {
        Cluster merged{path, {path}};
        std::vector<Cluster> kept;
        kept.reserve(clusters.size() + 1);
        for (Cluster &cluster : clusters) {
            if (touches(path, cluster.box)) {
                merged.box = pdf::united(merged.box, cluster.box);
                merged.members.insert(merged.members.end(), cluster.members.begin(),
                                      cluster.members.end());
            } else {
                kept.push_back(std::move(cluster));
            }
        }
        // The merged cluster goes to the end, and untouched clusters keep their order.
        kept.push_back(std::move(merged));
        clusters = std::move(kept);
    }
    return clusters;
}

// Sorted distinct values: a value within 2 of its sorted predecessor is dropped.
std::vector<double> distinct_edges(std::vector<double> values) {
    // Each value is compared with its sorted predecessor, not with the last kept edge, so edges
    // chain: {10, 11.5, 13, 20} gives {10, 20}.
    std::sort(values.begin(), values.end());
    std::vector<double> edges;
    for (std::size_t index = 0; index < values.size(); ++index) {
        if (index == 0 || values[index] - values[index - 1] > kEdgeMerge) {
            edges.push_back(values[index]);
        }
    }
    return edges;
}

// The cell index of a centre between sorted edges, or nothing outside them.
std::optional<std::size_t> cell_of(const std::vector<double> &edges, double centre) {
    // Needs at least two edges, and callers pass three or more. A centre up to 1 outside the outer
    // edges still lands in the first or last cell.
    if (centre < edges.front() - 1 || centre > edges.back() + 1) {
        return std::nullopt;
    }
    // With edges {0, 50, 100}: 25 gives cell 0, 50 and 75 give cell 1, 100.5 reaches the end and
    // gives cell 1, and -0.5 gives cell 0.
    const auto first_greater = std::upper_bound(edges.begin(), edges.end(), centre);
    if (first_greater == edges.begin()) {
        return 0;
    }
    if (first_greater == edges.end()) {
        return edges.size() - 2;
    }
    return static_cast<std::size_t>(first_greater - edges.begin()) - 1;
}

// A first cell such as "-v" or "/x" reads as data rather than a heading, and ruled_table then adds
// a generic header row.
bool starts_like_an_option(std::string_view text) {
    return text.size() >= 2 && (text[0] == '-' || text[0] == '/') &&
           (std::isalnum(static_cast<unsigned char>(text[1])) != 0 || text[1] == '_');
}

// {"a", "b"} gives "| a | b |".
std::string table_row(const std::vector<std::string> &cells) {
    std::string row = "| ";
    for (std::size_t index = 0; index < cells.size(); ++index) {
        row += index == 0 ? "" : " | ";
        row += cells[index];
    }
    return row + " |";
}

// The first row becomes the Markdown header, followed by one "---" separator per column of that
// row.
std::string table_markdown(const std::vector<std::vector<std::string>> &rows) {
    std::string markdown;
    for (std::size_t index = 0; index < rows.size(); ++index) {
        markdown += index == 0 ? "" : "\n";
        markdown += table_row(rows[index]);
        if (index == 0) {
            markdown += "\n" + table_row(std::vector<std::string>(rows[0].size(), "---"));
        }
    }
    return markdown;
}

// The ruled table a cluster draws, as Markdown, or nothing when it is not one.
std::optional<std::string> ruled_table(const Cluster &cluster, const std::vector<TextBox> &texts) {
    std::vector<double> xs;
    std::vector<double> ys;
    std::size_t horizontal = 0;
    std::size_t vertical = 0;
    for (const Box &member : cluster.members) {
        // Horizontal rules give row edges from their y, and vertical rules give column edges from
        // their x.
        if (member.height < kRuleThickness && member.width > kHorizontalRuleLength) {
            ++horizontal;
            ys.push_back(member.y);
        }
        if (member.width < kRuleThickness && member.height > kVerticalRuleLength) {
            ++vertical;
            xs.push_back(member.x);
        }
    }
    const std::vector<double> columns = distinct_edges(std::move(xs));
    const std::vector<double> rows = distinct_edges(std::move(ys));
    // Accepts 3 to 9 column edges (2 to 8 columns) and 3 to 80 row edges. The rule counts are
    // checked against the other axis: with 4 column edges, at least 3 horizontal rules are needed.
    if (columns.size() < 3 || columns.size() > 9 || rows.size() < 3 || rows.size() > 80 ||
        horizontal < columns.size() - 1 || vertical < rows.size() - 1) {
        return std::nullopt;
    }
    // The grid has one cell between each pair of adjacent edges: (row edges − 1) × (column edges −
    // 1).
    std::vector<std::vector<std::vector<TextBox>>> cells(
        rows.size() - 1, std::vector<std::vector<TextBox>>(columns.size() - 1));
    // Every text box on the page is tried, and cell_of keeps only those whose centre falls within
    // the grid.
    for (const TextBox &box : texts) {
        const auto column = cell_of(columns, box.centre_x());
        const auto row = cell_of(rows, box.centre_y());
        if (column && row) {
            cells[*row][*column].push_back(box);
        }
    }
    std::vector<std::vector<std::string>> table;
    for (const auto &row : cells) {
        std::vector<std::string> written;
        for (const auto &cell : row) {
            std::string text;
            // A cell's lines are joined with single spaces, then escaped.
            for (const TextLine &line : pdf::form_lines(cell)) {
                if (!line.text.empty()) {
                    text += text.empty() ? "" : " ";
                    text += line.text;
                }
            }
            written.push_back(text::escape_plain_text(text));
        }
        table.push_back(std::move(written));
    }
    // The table is refused when its first row has fewer than two non-empty cells.
    const auto filled = std::count_if(table.front().begin(), table.front().end(),
                                      [](const std::string &cell) { return !cell.empty(); });
    if (table.size() < 2 || filled < 2) {
        return std::nullopt;
    }
    if (starts_like_an_option(table.front().front())) {
        std::vector<std::string> header;
        // Names the columns "Column 1", "Column 2", … up to the first row's width.
        for (std::size_t index = 1; index <= table.front().size(); ++index) {
            header.push_back("Column " + std::to_string(index));
        }
        table.insert(table.begin(), std::move(header));
    }
    return table_markdown(table);
}

// A box counts as covered when pdf::centre_inside places it within any region.
bool covered(const Box &box, const std::vector<Box> &regions) {
    return std::any_of(regions.begin(), regions.end(),
                       [&box](const Box &region) { return pdf::centre_inside(box, region); });
}

// Copies the geometry and sets figure, leaving markdown at its default.
PdfLayoutPart figure_part(const Box &box) {
    PdfLayoutPart part;
    static_cast<Box &>(part) = box;
    part.figure = true;
    return part;
}

// Range minimum of the right edges of the body boxes sorted by top, so "is there a body box
// beside this one ending left of the column" is one query, not a scan.
class BodyIndex {
public:
    // Sorting by top lets least_right find a top range with two binary searches. Level 0 holds
    // each box's right edge.
    explicit BodyIndex(std::vector<const TextBox *> body) : m_body(std::move(body)) {
        std::sort(m_body.begin(), m_body.end(),
                  [](const TextBox *a, const TextBox *b) { return a->y < b->y; });
        const std::size_t count = m_body.size();
        m_levels.emplace_back();
        for (const TextBox *box : m_body) {
            m_levels[0].push_back(box->right());
        }
        // Level k holds, for each start index, the minimum right edge over 2^k consecutive boxes.
        // With 5 boxes, the levels have 5, 4 and 2 entries.
        for (std::size_t width = 2; width <= count; width *= 2) {
            const std::vector<double> &previous = m_levels.back();
            std::vector<double> level(count - width + 1);
            for (std::size_t at = 0; at + width <= count; ++at) {
                level[at] = std::min(previous[at], previous[at + width / 2]);
            }
            m_levels.push_back(std::move(level));
        }
    }

    // The least right edge among body boxes whose top lies in [low, high].
    [[nodiscard]] std::optional<double> least_right(double low, double high) const {
        // Finds the run of boxes whose top lies in [low, high]; an empty run answers nothing.
        const auto begin = std::lower_bound(m_body.begin(), m_body.end(), low,
                                            [](const TextBox *b, double v) { return b->y < v; });
        const auto end = std::upper_bound(m_body.begin(), m_body.end(), high,
                                          [](double v, const TextBox *b) { return v < b->y; });
        if (begin >= end) {
            return std::nullopt;
        }
        const auto from = static_cast<std::size_t>(begin - m_body.begin());
        const auto count = static_cast<std::size_t>(end - begin);
        // level becomes floor(log2 count). Two windows of that span, one at each end of the run,
        // overlap to cover it: for a run of 6, the windows have 4 boxes each and start at from and
        // from + 2.
        std::size_t level = 0;
        while ((std::size_t{2} << level) <= count) {
            ++level;
        }
        const std::size_t span = std::size_t{1} << level;
        return std::min(m_levels[level][from], m_levels[level][from + count - span]);
    }

private:
    // The pointers point into side_column's `remaining`, which must not change while the index is
    // in use. side_column moves from it only just before it returns.
    std::vector<const TextBox *> m_body;
    std::vector<std::vector<double>> m_levels;
};

// Takes at most one side column out of `remaining` and answers its part.
std::optional<PdfLayoutPart> side_column(std::vector<TextBox> &remaining, double width) {
    std::vector<double> positions;
    std::vector<const TextBox *> body;
    for (const TextBox &box : remaining) {
        // Candidates start past 65% of the width, are under 30% wide and hold more than 5 code
        // points. Their x is rounded to a multiple of 4: 437 gives 436.
        if (box.x > 0.65 * width && box.width < 0.3 * width && code_points(box.text) > 5) {
            positions.push_back(4.0 * static_cast<double>(to_integer(box.x / 4)));
        }
        // Body boxes start in the left 30% of the page and are over 35% wide.
        if (box.x < 0.3 * width && box.width > 0.35 * width) {
            body.push_back(&box);
        }
    }
    if (positions.empty() || body.empty()) {
        return std::nullopt;
    }
    const BodyIndex index(body);
    // Candidate columns are tried from the left, and the first one that qualifies is the only one
    // taken.
    for (const double column : distinct_edges(positions)) {
        std::vector<const TextBox *> members;
        std::vector<const TextBox *> anchored;
        for (const TextBox &box : remaining) {
            if (box.x > 0.65 * width && box.width < 0.3 * width && code_points(box.text) > 5 &&
                std::abs(box.x - column) <= 5) {
                members.push_back(&box);
                // A member is anchored when some body box with its top within one font size of the
                // member's top ends more than 8 left of the column.
                const auto least = index.least_right(box.y - box.size, box.y + box.size);
                if (least && *least < column - 8) {
                    anchored.push_back(&box);
                }
            }
        }
        // At least five anchored members are needed before a column is accepted.
        if (anchored.size() < 5) {
            continue;
        }
        const TextBox *first =
            *std::min_element(anchored.begin(), anchored.end(),
                              [](const TextBox *a, const TextBox *b) { return a->y < b->y; });
        const TextBox *last = *std::max_element(
            anchored.begin(), anchored.end(),
            [](const TextBox *a, const TextBox *b) { return a->bottom() < b->bottom(); });
        // The span runs from 1.5 font sizes above the first anchored top. Its bottom grows to
        // include members whose top lies within 2 font sizes below the last anchored bottom.
        const double top = first->y - 1.5 * first->size;
        const double reach = last->bottom() + 2 * last->size;
        double bottom = last->bottom();
        for (const TextBox *box : members) {
            if (box->y >= top && box->y <= reach) {
                bottom = std::max(bottom, box->bottom());
            }
        }
        // A box that starts well left of the column and runs past it inside the span means the
        // text is not a separate column, so this position is skipped.
        const bool crossed = std::any_of(remaining.begin(), remaining.end(), [&](const TextBox &b) {
            return b.x < column - 8 && b.right() > column && b.y >= top && b.y <= bottom;
        });
        if (crossed) {
            continue;
        }
        std::vector<TextBox> taken;
        std::vector<TextBox> kept;
        for (TextBox &box : remaining) {
            // Takes every box from column − 5 rightwards within the span, members or not; all
            // other boxes stay in `remaining`.
            if (box.x >= column - 5 && box.y >= top - 2 && box.y <= bottom) {
                taken.push_back(std::move(box));
            } else {
                kept.push_back(std::move(box));
            }
        }
        remaining = std::move(kept);
        PdfLayoutPart part;
        static_cast<Box &>(part) = taken.front();
        std::string markdown;
        for (const TextBox &box : taken) {
            static_cast<Box &>(part) = pdf::united(part, box);
        }
        for (const TextLine &line : pdf::form_lines(taken)) {
            markdown += markdown.empty() ? "" : "\n";
            // Each line becomes a quoted line ending in two spaces, a Markdown hard line break.
            markdown += "> " + text::escape_plain_text(line.text) + "  ";
        }
        part.markdown = std::move(markdown);
        // Sorting by this puts the column after every part whose top lies at or above its bottom.
        part.flow_y = bottom + 0.001;
        return part;
    }
    return std::nullopt;
}

// Returns the rounded font size that carries the most code points. Ties go to the size met first
// in text order: with 300 characters at size 10 (seen first) and 300 at size 12, the result is 10.
double body_size_of(const std::vector<TextBox> &texts) {
    std::map<long long, std::size_t> characters;
    std::vector<long long> reached;
    for (const TextBox &box : texts) {
        const long long size = to_integer(box.size);
        if (characters.find(size) == characters.end()) {
            reached.push_back(size);
        }
        characters[size] += code_points(box.text);
    }
    if (reached.empty()) {
        return kDefaultBodySize;
    }
    long long best = reached.front();
    for (const long long size : reached) {
        if (characters[size] > characters[best]) {
            best = size;
        }
    }
    return static_cast<double>(best);
}

// Keeps gaps between consecutive lines from 0 up to 1.5 body sizes and returns the lower quartile.
// Sorted gaps {2, 3, 3, 4, 9} give index floor(1.25) = 1, so the result is 3; no gaps give 0.
double typical_gap_of(const std::vector<TextLine> &lines, double body) {
    std::vector<double> gaps;
    for (std::size_t index = 0; index + 1 < lines.size(); ++index) {
        const double gap = lines[index + 1].y - lines[index].bottom();
        if (gap >= 0 && gap < 1.5 * body) {
            gaps.push_back(gap);
        }
    }
    if (gaps.empty()) {
        return 0;
    }
    std::sort(gaps.begin(), gaps.end());
    return gaps[static_cast<std::size_t>(std::floor(static_cast<double>(gaps.size()) * 0.25))];
}

struct ContentsEntry {
    std::string text;
    std::string number;
};

// "Text .... 12": text, four or more dots, optional white space, a number, optional white space.
// Read from the end by hand: a regular expression would recurse once per character of a long line.
std::optional<ContentsEntry> contents_entry(std::string_view line) {
    // "Intro ...... 12 " gives the number "12", six dots and the text "Intro". "Intro... 12" has
    // only three dots and yields nothing. The dots must sit right before the digits, with only
    // trailing white space between.
    std::string_view rest = text::trim_ascii_space_end(line);
    std::size_t digits = 0;
    while (digits < rest.size() && is_digit(rest[rest.size() - 1 - digits])) {
        ++digits;
    }
    if (digits == 0) {
        return std::nullopt;
    }
    const std::string number(rest.substr(rest.size() - digits));
    rest = text::trim_ascii_space_end(rest.substr(0, rest.size() - digits));
    std::size_t dots = 0;
    while (dots < rest.size() && rest[rest.size() - 1 - dots] == '.') {
        ++dots;
    }
    if (dots < 4) {
        return std::nullopt;
    }
    const std::string text = trimmed(rest.substr(0, rest.size() - dots));
    if (text.empty()) {
        return std::nullopt;
    }
    return ContentsEntry{text, number};
}

// A number of up to six digits that falls within 1 to page_count becomes a link to that page's
// anchor: "007" with 50 pages gives "[7](#source-page-7)". Any other number stays escaped text.
std::string contents_cell(const std::string &number, int page_count) {
    if (number.size() <= 6) {
        const int page = static_cast<int>(to_integer(std::stod(number)));
        if (page >= 1 && page <= page_count) {
            return "[" + std::to_string(page) + "](#source-page-" + std::to_string(page) + ")";
        }
    }
    return text::escape_plain_text(number);
}

// Matches "1. x", "12) x" or a bullet or hyphen, followed by ASCII white space. "1." alone and
// "-5" do not match. Multi-byte bullets are skipped by their byte length.
bool is_list_item(std::string_view text) {
    std::size_t digits = 0;
    while (digits < text.size() && is_digit(text[digits])) {
        ++digits;
    }
    std::string_view rest;
    if (digits > 0 && digits < text.size() && (text[digits] == '.' || text[digits] == ')')) {
        rest = text.substr(digits + 1);
    } else {
        bool found = false;
        for (const std::string_view marker : {"•", "●", "▪", "◦", "-"}) {
            if (text.starts_with(marker)) {
                rest = text.substr(marker.size());
                found = true;
                break;
            }
        }
        if (!found) {
            return false;
        }
    }
    return !rest.empty() && text::is_ascii_space(rest.front());
}

// Joins a paragraph's lines with a space, or with nothing where a Han character meets the join.
std::string paragraph_text(const std::vector<const TextLine *> &lines) {
    std::string text;
    for (const TextLine *line : lines) {
        if (!text.empty() && !line->text.empty() &&
            !pdf::is_han_or_kana(pdf::last_code_point(text)) &&
            !pdf::is_han_or_kana(pdf::first_code_point(line->text))) {
            text += ' ';
        }
        text += line->text;
    }
    return text;
}

// The part's box is the union of all the lines, so `lines` must not be empty.
PdfLayoutPart text_part(const std::vector<const TextLine *> &lines, std::string markdown) {
    PdfLayoutPart part;
    static_cast<Box &>(part) = *lines.front();
    for (const TextLine *line : lines) {
        static_cast<Box &>(part) = pdf::united(part, *line);
    }
    part.markdown = std::move(markdown);
    return part;
}

// body is the page's dominant font size. On a title page every line stands alone. Lines matching
// outline_titles become headings, and page_count bounds contents links.
struct TextFlow {
    double body = kDefaultBodySize;
    bool title_page = false;
    std::vector<std::string> outline_titles;
    int page_count = 1;
};

// Paragraphs, headings, list items and contents tables from the page's lines.
void write_lines(const std::vector<TextLine> &lines, const std::vector<Box> &regions,
                 const TextFlow &flow, PdfPageLayout &layout) {
    const double typical = typical_gap_of(lines, flow.body);
    // Contents entries count only when at least three lines on the page match, so a single dotted
    // line stays ordinary paragraph text.
    std::vector<std::optional<ContentsEntry>> entries(lines.size());
    std::size_t entry_count = 0;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        entries[index] = contents_entry(lines[index].text);
        entry_count += entries[index] ? 1 : 0;
    }
    if (entry_count < 3) {
        std::fill(entries.begin(), entries.end(), std::nullopt);
    }
    std::vector<const TextLine *> pending;
    // Flushes the pending lines as one escaped paragraph part.
    const auto close = [&] {
        if (!pending.empty()) {
            layout.parts.push_back(
                text_part(pending, text::escape_plain_text(paragraph_text(pending))));
            pending.clear();
        }
    };
    // The index moves inside the body: a contents run consumes all its lines at once.
    for (std::size_t index = 0; index < lines.size();) {
        if (entries[index]) {
            close();
            std::vector<const TextLine *> run;
            // Consecutive entry lines form one two-column table, counted in layout.tables.
            std::string markdown = "| Original contents | Source page |\n| --- | --- |";
            for (; index < lines.size() && entries[index]; ++index) {
                run.push_back(&lines[index]);
                markdown += "\n| " + text::escape_plain_text(entries[index]->text) + " | " +
                            contents_cell(entries[index]->number, flow.page_count) + " |";
            }
            layout.parts.push_back(text_part(run, std::move(markdown)));
            ++layout.tables;
            continue;
        }
        const TextLine &line = lines[index++];
        if (line.text.empty()) {
            continue;
        }
        const std::string squeezed = without_white_space(line.text);
        // With body size 10, a line of size 12.2 or more is a heading. A line also counts as a
        // heading when its text, with white space removed, equals an outline title's.
        const bool heading =
            line.size >= 1.22 * flow.body ||
            std::any_of(flow.outline_titles.begin(), flow.outline_titles.end(),
                        [&squeezed](const std::string &title) {
                            return !squeezed.empty() && without_white_space(title) == squeezed;
                        });
        const bool item = !heading && is_list_item(line.text);
        // On a title page every line closes the paragraph before it, so each plain line becomes
        // its own paragraph.
        if (heading || item || flow.title_page) {
            close();
        } else if (!pending.empty()) {
            const TextLine &last = *pending.back();
            const double gap = line.y - last.bottom();
            const bool region_between =
                std::any_of(regions.begin(), regions.end(), [&](const Box &region) {
                    return region.y >= last.bottom() - 2 && region.bottom() <= line.y + 2;
                });
            // A paragraph breaks on a gap over max(0.5 × size, typical + 0.35 × size), so with
            // size 10 and typical 3 the limit is 6.5. It also breaks on an indent over 1.4 sizes,
            // or on a table or figure lying vertically between the lines (within 2), whatever its
            // x.
            if (gap > std::max(0.5 * line.size, typical + 0.35 * line.size) ||
                line.x > last.x + 1.4 * line.size || region_between) {
                close();
            }
        }
        if (heading) {
            // Lines more than 1.8 times the body size get a top-level heading: above 18 for body
            // 10.
            const std::string marker = line.size > 1.8 * flow.body ? "# " : "## ";
            layout.parts.push_back(text_part({&line}, marker + text::escape_plain_text(line.text)));
        } else if (item) {
            layout.parts.push_back(text_part({&line}, text::escape_plain_text(line.text)));
        } else {
            pending.push_back(&line);
        }
    }
    close();
}

// Only the side column sets flow_y; every other part sorts by its top.
double reading_position(const PdfLayoutPart &part) {
    return part.flow_y.value_or(part.y);
}

} // namespace

std::expected<PdfPageLayout, jobs::Error> lay_out_pdf_page(PdfPageInput input) {
    PdfPageLayout layout;
    // Removing non-finite boxes first keeps NaN out of every comparison and sort below.
    std::erase_if(input.texts,
                  [](const TextBox &box) { return !box.finite() || !std::isfinite(box.size); });
    std::erase_if(input.graphics, [](const GraphicBox &box) { return !box.finite(); });
    const double width = input.width;
    const double height = input.height;

    // 1. Page-number footers.
    const std::vector<TextBox> texts = drop_footers(std::move(input.texts), input, layout.footers);

    // 2. Stroked paths, without page frames.
    std::vector<Box> paths;
    // A path over 94% of the width and 80% of the height is taken as a page frame and ignored.
    for (const GraphicBox &graphic : input.graphics) {
        if (graphic.kind == GraphicKind::Path &&
            !(graphic.width > 0.94 * width && graphic.height > 0.8 * height)) {
            paths.push_back(graphic);
        }
    }
    if (paths.size() > kMaxPaths) {
        return std::unexpected(jobs::Error::failure(std::string(kTooManyPathsMessage)));
    }

    // 3. to 6. Clusters, ruled tables, vector figures and image figures.
    std::vector<Box> regions;
    // A cluster is tried as a table first. Otherwise it becomes a figure only if it is over 40 ×
    // 30, has at least three paths and is under 95% of the width and 90% of the height; smaller
    // clusters are dropped.
    for (const Cluster &cluster : cluster_paths(paths)) {
        if (auto table = ruled_table(cluster, texts)) {
            PdfLayoutPart part;
            static_cast<Box &>(part) = cluster.box;
            part.markdown = std::move(*table);
            layout.parts.push_back(std::move(part));
            regions.push_back(cluster.box);
            ++layout.tables;
        } else if (cluster.box.width > 40 && cluster.box.height > 30 &&
                   cluster.members.size() >= 3 && cluster.box.width < 0.95 * width &&
                   cluster.box.height < 0.9 * height) {
            layout.parts.push_back(figure_part(cluster.box));
            regions.push_back(cluster.box);
            ++layout.figures;
        }
    }
    // An image becomes a figure, keeping its pixel size, unless its centre is inside an earlier
    // region or it covers over 94% of the page on both axes. Each accepted image becomes a region
    // in turn.
    for (const GraphicBox &graphic : input.graphics) {
        if (graphic.kind != GraphicKind::Image || covered(graphic, regions) ||
            (graphic.width > 0.94 * width && graphic.height > 0.94 * height)) {
            continue;
        }
        PdfLayoutPart part = figure_part(graphic);
        part.pixel_width = graphic.pixel_width;
        part.pixel_height = graphic.pixel_height;
        layout.parts.push_back(std::move(part));
        regions.push_back(graphic);
        ++layout.figures;
    }

    // 7. and 8. The remaining text and its side column.
    std::vector<TextBox> remaining;
    // Only text outside every table and figure region reaches the side column and line flow.
    for (const TextBox &box : texts) {
        if (!covered(box, regions)) {
            remaining.push_back(box);
        }
    }
    if (auto column = side_column(remaining, width)) {
        layout.parts.push_back(std::move(*column));
    }

    // 9. to 12. Body size, title page, lines, contents, paragraphs, headings and list items.
    TextFlow flow;
    // The body size is measured over all page text, including text inside tables, figures and the
    // side column.
    flow.body = body_size_of(texts);
    // Only page 1 can be a title page, and only when some box is at least 2.4 times the body size.
    flow.title_page =
        input.page == 1 && std::any_of(texts.begin(), texts.end(), [&flow](const TextBox &box) {
            return box.size >= 2.4 * flow.body;
        });
    flow.outline_titles = std::move(input.outline_titles);
    flow.page_count = input.page_count;
    write_lines(pdf::form_lines(remaining), regions, flow, layout);

    // 13. Reading order.
    std::stable_sort(layout.parts.begin(), layout.parts.end(),
                     [](const PdfLayoutPart &a, const PdfLayoutPart &b) {
                         const double ay = reading_position(a);
                         const double by = reading_position(b);
                         return ay != by ? ay < by : a.x < b.x;
                     });
    return layout;
}

} // namespace quorvello::imports
