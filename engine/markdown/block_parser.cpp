/*
 * Parses markdown blocks line by line into a tree of Block records held in m_blocks and linked by
 * index. Block 0 is the document, and m_tip is the deepest open block. For each line, process_line
 * first matches the continuation markers of the open blocks, then tries new block starts, then
 * handles lazy paragraph continuation, and finally adds the rest of the line to the deepest block.
 * finalize closes a block and moves m_tip to its parent. Once build has run, emit_all or emit_each
 * turns the tree into tokens and runs inline parsing on paragraphs, headings and table cells.
 * BlockText keeps block text as a view of the source as long as it can and copies it only when it
 * must.
 */
#include "engine/markdown/block_parser.h"

#include <algorithm>

#include "engine/markdown/children_memory.h"
#include "engine/markdown/html_syntax.h"
#include "engine/markdown/inline_parser.h"
#include "engine/markdown/unicode.h"
#include "engine/text/utf16.h"
#include "engine/text/white_space.h"

namespace quorvello::markdown {
namespace {

// Longest display equation, in UTF-16 code units.
constexpr std::size_t kMaxEquationLength = 16384;
// Empty cells a table may add to short body rows before it ends (bounds output size).
constexpr std::size_t kMaxFilledCells = 65536;

// Only spaces and tabs are trimmed; newlines and other whitespace stay.
std::string_view trim(std::string_view text) noexcept {
    while (!text.empty() && is_space_or_tab(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_space_or_tab(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// True for empty text as well.
bool is_blank(std::string_view text) noexcept {
    return std::all_of(text.begin(), text.end(), [](char c) { return is_space_or_tab(c); });
}

// Splits a table row on unescaped pipes; drops the empty cells made by a leading or
// trailing pipe. Cells are trimmed.
CellViews split_row(std::string_view line) {
    CellViews cells;
    line = trim(line);
    // Wide rows run to hundreds of thousands of cells: size the list once.
    cells.reserve(static_cast<std::size_t>(std::count(line.begin(), line.end(), '|')) + 1);
    // A leading pipe opens the first cell instead of ending an empty one.
    std::size_t start = !line.empty() && line.front() == '|' ? 1 : 0;
    // A backslash escapes the next character only if it is not itself escaped: in "a\\|b" the pipe
    // still splits, while "a\|b|c" gives cells "a\|b" and "c".
    bool escaped = false;
    for (std::size_t i = start; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '|' && !escaped) {
            cells.push_back(line.substr(start, i - start));
            start = i + 1;
        }
        escaped = c == '\\' && !escaped;
    }
    cells.push_back(line.substr(start));
    // The last empty cell is dropped only when a pipe ended the line. "|a|b|" gives a and b. "|"
    // alone gives no cells. "||" gives one empty cell.
    if (cells.back().empty() && !line.empty() && line.back() == '|') {
        cells.pop_back();
    }
    for (auto &cell : cells) {
        cell = trim(cell);
    }
    return cells;
}

// A pipe inside a cell is written `\|`, also inside code spans: the cell text loses the
// backslash before inline parsing. Cells without one stay views of `cell`'s storage.
std::string_view unescape_pipes(std::string_view cell, Document &document) {
    // The usual case: the view is returned untouched, so it stays tied to whatever storage cell
    // points into.
    if (cell.find("\\|") == std::string_view::npos) {
        return cell;
    }
    std::string out;
    out.reserve(cell.size());
    for (std::size_t i = 0; i < cell.size(); ++i) {
        if (cell[i] == '\\' && i + 1 < cell.size() && cell[i + 1] == '|') {
            continue;
        }
        out.push_back(cell[i]);
    }
    // The unescaped copy goes into the document's storage so the returned view lives as long as
    // the document.
    return document.store(out);
}

// Returns one alignment per cell, or nullopt if the line holds anything but pipes, dashes, colons,
// spaces and tabs, or if a cell has no dashes. Examples: ":--" is Left, "--:" is Right, ":-:" is
// Center and "--" is None.
std::optional<std::vector<Alignment>> parse_delimiter_row(std::string_view line) {
    line = trim(line);
    if (line.size() < 2) {
        return std::nullopt;
    }
    const char first = line[0];
    if (first != '|' && first != '-' && first != ':') {
        return std::nullopt;
    }
    // "- " is a list marker, not a delimiter row.
    if (first == '-' && is_space_or_tab(line[1])) {
        return std::nullopt;
    }
    for (char c : line) {
        if (c != '|' && c != '-' && c != ':' && !is_space_or_tab(c)) {
            return std::nullopt;
        }
    }
    const CellViews cells = split_row(line);
    std::vector<Alignment> aligns;
    aligns.reserve(cells.size());
    for (std::string_view cell : cells) {
        // An empty cell, as in "-||-", means no delimiter row.
        if (cell.empty()) {
            return std::nullopt;
        }
        const bool left = cell.front() == ':';
        const bool right = cell.back() == ':';
        const std::string_view dashes =
            cell.substr(left ? 1 : 0, cell.size() - (left ? 1 : 0) - (right ? 1 : 0));
        // A lone ":" counts as both left and right; the substr length wraps to a huge value,
        // substr clamps it, and dashes comes out empty, so the row is refused.
        if (dashes.empty() || dashes.find_first_not_of('-') != std::string_view::npos) {
            return std::nullopt;
        }
        aligns.push_back(left && right ? Alignment::Center
                         : right       ? Alignment::Right
                         : left        ? Alignment::Left
                                       : Alignment::None);
    }
    if (aligns.empty()) {
        return std::nullopt;
    }
    return aligns;
}

// None has no style; callers add the attribute only for the other three.
std::string_view alignment_style(Alignment align) noexcept {
    switch (align) {
    case Alignment::Left:
        return "text-align:left";
    case Alignment::Center:
        return "text-align:center";
    case Alignment::Right:
        return "text-align:right";
    case Alignment::None:
        break;
    }
    return {};
}

// Three or more of one marker with only spaces or tabs between: "* * *" and "___" qualify, "**"
// and "*-*" do not.
bool is_thematic_break(std::string_view rest) noexcept {
    if (rest.empty()) {
        return false;
    }
    const char marker = rest[0];
    if (marker != '*' && marker != '-' && marker != '_') {
        return false;
    }
    int count = 0;
    for (char c : rest) {
        if (c == marker) {
            ++count;
        } else if (!is_space_or_tab(c)) {
            return false;
        }
    }
    return count >= 3;
}

} // namespace

// Copies the viewed text into m_copy once; from then on every change goes to the copy.
void BlockText::make_owned() {
    if (!m_owned) {
        m_copy.assign(m_view);
        m_view = {};
        m_owned = true;
    }
}

// Extends the view in place when piece starts right where the view ends in the same buffer. After
// push_back has taken a source '\n', the next source line is adjacent, so a multi-line paragraph
// can stay a view. With "\r\n" endings the byte after the view is '\r', so the text becomes a
// copy.
void BlockText::append_source(std::string_view piece) {
    if (!m_owned) {
        // A null data pointer marks text that has received nothing yet.
        if (m_view.data() == nullptr) {
            m_view = piece;
            return;
        }
        if (m_view.data() + m_view.size() == piece.data()) {
            m_view = std::string_view(m_view.data(), m_view.size() + piece.size());
            return;
        }
    }
    append(piece);
}

void BlockText::append(std::string_view text) {
    make_owned();
    m_copy.append(text);
}

// The view grows by one only if the byte just past it lies inside source and already equals c;
// otherwise the text becomes an owned copy.
void BlockText::push_back(char c, std::string_view source) {
    if (!m_owned && m_view.data() != nullptr) {
        const char *end = m_view.data() + m_view.size();
        if (end >= source.data() && end < source.data() + source.size() && *end == c) {
            m_view = std::string_view(m_view.data(), m_view.size() + 1);
            return;
        }
    }
    make_owned();
    m_copy.push_back(c);
}

// Replaces the text with a view of piece and drops any copy.
void BlockText::assign_source(std::string_view piece) noexcept {
    m_owned = false;
    m_copy.clear();
    m_view = piece;
}

void BlockText::assign_copy(std::string text) {
    m_owned = true;
    m_view = {};
    m_copy = std::move(text);
}

// part must lie within the current text. For an owned copy its offset is found from m_copy's
// address, so part must come from view() of this same text.
void BlockText::narrow(std::string_view part) {
    if (m_owned) {
        const auto offset = static_cast<std::size_t>(part.data() - m_copy.data());
        m_copy = m_copy.substr(offset, part.size());
    } else {
        m_view = part;
    }
}

namespace {

// The line and block lists a finished parse left behind on this thread: re-parsing (the
// preview, on every edit) reuses their memory instead of faulting in fresh pages.
struct SpareBlockLists {
    std::vector<std::string_view> lines;
    std::vector<Block> blocks;
};

// One spare set per thread, so parses on different threads never share or race on these vectors.
thread_local SpareBlockLists t_spare_lists;

// Keeps `items` for the next parse unless it is far larger than this parse needed.
template <typename T> void keep_for_next_parse(std::vector<T> &items, std::vector<T> &spare) {
    constexpr std::size_t kAlwaysKeepBytes = 1 << 20;
    const bool excessive =
        items.capacity() * sizeof(T) > kAlwaysKeepBytes && items.capacity() > 4 * items.size();
    items.clear();
    if (!excessive) {
        spare = std::move(items);
    }
}

} // namespace

// The line and block lists start from the thread's spare lists, so their earlier capacity is
// reused.
BlockParser::BlockParser(Document &document, const Options &options)
    : m_document(document), m_options(options), m_source(document.source()),
      m_lines(std::move(t_spare_lists.lines)), m_blocks(std::move(t_spare_lists.blocks)) {
    // Ensures the parse starts with empty lists whatever state the spare vectors were left in.
    m_lines.clear();
    m_blocks.clear();
}

// Hands the lists back for the next parse on this thread, unless they are too large to keep.
BlockParser::~BlockParser() {
    keep_for_next_parse(m_lines, t_spare_lists.lines);
    keep_for_next_parse(m_blocks, t_spare_lists.blocks);
}

// ---------------------------------------------------------------------------------------
// Lines and the cursor

char BlockParser::peek_at(std::size_t pos) const noexcept {
    // Returns '\0' past the end, so callers can test a character without bounds checks; a NUL byte
    // in the line reads the same.
    return pos < m_line.size() ? m_line[pos] : '\0';
}

std::string_view BlockParser::rest_of_line() const noexcept {
    return m_offset < m_line.size() ? m_line.substr(m_offset) : std::string_view{};
}

// Looks ahead without moving the cursor, expanding tabs to stops every 4 columns. From column 0,
// "\t  x" gives first nonspace 3 at column 6 and m_indent 6. m_blank is set when only spaces and
// tabs remain.
void BlockParser::find_next_nonspace() {
    std::size_t i = m_offset;
    int columns = m_column;
    while (i < m_line.size()) {
        const char c = m_line[i];
        if (c == ' ') {
            ++i;
            ++columns;
        } else if (c == '\t') {
            columns += 4 - (columns % 4);
            ++i;
        } else {
            break;
        }
    }
    m_blank = i == m_line.size();
    m_first_nonspace = i;
    m_first_nonspace_column = columns;
    m_indent = columns - m_column;
}

// With columns set, count is in visual columns, so a tab can be used up in part. From column 0,
// advancing 2 over a tab leaves m_column 2, the offset still on the tab and m_partial_tab set.
// Without columns, each character counts as one and a tab jumps to its stop.
void BlockParser::advance_offset(int count, bool columns) {
    while (count > 0 && m_offset < m_line.size()) {
        if (m_line[m_offset] == '\t') {
            const int to_tab_stop = 4 - (m_column % 4);
            if (columns) {
                m_partial_tab = to_tab_stop > count;
                const int used = std::min(count, to_tab_stop);
                m_column += used;
                if (!m_partial_tab) {
                    ++m_offset;
                }
                count -= used;
            } else {
                m_partial_tab = false;
                m_column += to_tab_stop;
                ++m_offset;
                --count;
            }
        } else {
            m_partial_tab = false;
            ++m_offset;
            ++m_column;
            --count;
        }
    }
}

// Uses the values of the last find_next_nonspace, which must have run on the current line at the
// current offset.
void BlockParser::advance_to_nonspace() {
    m_offset = m_first_nonspace;
    m_column = m_first_nonspace_column;
    m_partial_tab = false;
}

// If the cursor stopped inside a tab, the unused columns of that tab become spaces and the tab
// byte is skipped. At column 2 that is 2 spaces. This turns the text into a copy; otherwise it
// stays a view of the source.
void BlockParser::append_rest_with_tab_remainder(BlockText &out) {
    std::size_t from = std::min(m_offset, m_line.size());
    if (m_partial_tab && from < m_line.size()) {
        out.append(std::string(static_cast<std::size_t>(4 - (m_column % 4)), ' '));
        ++from;
    }
    out.append_source(m_line.substr(from));
}

// The same for a plain scratch string, used by the math look-ahead.
void BlockParser::append_rest_with_tab_remainder(std::string &out) {
    std::size_t from = m_offset;
    if (m_partial_tab && from < m_line.size()) {
        out.append(static_cast<std::size_t>(4 - (m_column % 4)), ' ');
        ++from;
    }
    if (from < m_line.size()) {
        out.append(m_line.substr(from));
    }
}

// ---------------------------------------------------------------------------------------
// The whole run

void BlockParser::build() {
    // Line endings bound the line count: the list is sized once.
    const auto endings = static_cast<std::size_t>(std::count_if(
        m_source.begin(), m_source.end(), [](char c) { return c == '\n' || c == '\r'; }));
    // Every '\n' or '\r' counts, so "\r\n" is counted twice and the reserve can only be too large,
    // never too small.
    m_lines.reserve(endings + 1);
    std::size_t pos = 0;
    while (pos < m_source.size()) {
        std::size_t end = pos;
        while (end < m_source.size() && m_source[end] != '\n' && m_source[end] != '\r') {
            ++end;
        }
        // The loop stops once pos reaches the end, so a final line ending adds no empty last line,
        // and empty source gives no lines.
        m_lines.push_back(m_source.substr(pos, end - pos));
        // "\r\n" is one line ending; a lone '\r' or '\n' also ends a line.
        if (end < m_source.size() && m_source[end] == '\r' && end + 1 < m_source.size() &&
            m_source[end + 1] == '\n') {
            ++end;
        }
        pos = end + 1;
    }
    // Rough sizes from the line count save repeated growth of these large vectors.
    m_blocks.reserve(m_lines.size() / 2 + 8);
    // Block 0 is always the document. With depth -1, its children get depth 0.
    m_blocks.push_back(Block{});
    m_blocks[0].type = BlockType::Document;
    m_blocks[0].depth = -1;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        m_line_number = static_cast<std::uint32_t>(i);
        process_line(m_lines[i]);
    }
    // Each finalize moves m_tip to the parent of the block it closes, so blocks close deepest
    // first until only the document is open.
    while (m_tip != 0) {
        finalize(m_tip);
    }
    finalize(0);
}

// Call after build. Tokens are counted first so the list grows only once. The scope sends inline
// children to the document's children arena while emitting.
void BlockParser::emit_all() {
    const ChildrenMemoryScope arena(m_document.children_arena());
    TokenList &tokens = m_document.tokens();
    std::size_t count = 0;
    for (int child : m_blocks[0].children) {
        count += token_count(child);
    }
    tokens.reserve(count);
    for (int child : m_blocks[0].children) {
        emit(child, tokens);
    }
}

// The sink receives the tokens of one top-level block at a time. The next round clears the list
// and releases the arena its inline children were made in, so what the sink received lasts only
// until then.
void BlockParser::emit_each(const std::function<void(TokenList &)> &sink) {
    TokenList tokens;
    for (int child : m_blocks[0].children) {
        tokens.clear();
        // Each block's inline tokens go when the block has been handed on: memory stays bounded
        // by the largest block.
        m_document.release_children_arena();
        tokens.reserve(token_count(child));
        {
            const ChildrenMemoryScope arena(m_document.children_arena());
            emit(child, tokens);
        }
        sink(tokens);
    }
}

// Resets the cursor to the start of the line. The first loop follows the last open child down from
// the document and checks each block's continuation. A Consumed match means the line is used up,
// as a closing fence is.
void BlockParser::process_line(std::string_view line) {
    m_line = line;
    m_offset = 0;
    m_column = 0;
    m_partial_tab = false;

    int container = 0;
    bool all_matched = true;
    for (;;) {
        const int child = last_open_child(container);
        if (child < 0) {
            break;
        }
        const Match match = match_continuation(child);
        if (match == Match::Consumed) {
            return;
        }
        if (match == Match::Failed) {
            all_matched = false;
            break;
        }
        container = child;
    }
    // Closing the unmatched blocks is put off: add_block performs it before adding anything,
    // unless a lazy paragraph continuation keeps them open.
    m_last_matched = container;
    m_unmatched_pending = true;
    m_line_taken = false;
    const bool started = try_block_starts(container, all_matched);
    find_next_nonspace();

    // Lazy continuation: in "> a" followed by "b", the second line has no '>' but still joins the
    // quoted paragraph.
    if (!started && !all_matched && !m_blank &&
        m_blocks[static_cast<std::size_t>(m_tip)].type == BlockType::Paragraph) {
        // Lazy continuation: the line continues the open paragraph of an unmatched container.
        m_unmatched_pending = false;
        add_line_to(m_tip);
        return;
    }
    if (m_unmatched_pending) {
        m_unmatched_pending = false;
        close_unmatched(m_last_matched);
    }
    // Set when a fence, multi-line math or table start has already used the whole line.
    if (m_line_taken) {
        return;
    }

    // container is now the deepest block, either matched or just opened.
    const BlockType type = m_blocks[static_cast<std::size_t>(container)].type;
    switch (type) {
    case BlockType::CodeIndented:
    case BlockType::CodeFenced:
    case BlockType::Math:
        add_line_to(container);
        break;
    case BlockType::Html: {
        add_line_to(container);
        Block &html = m_blocks[static_cast<std::size_t>(container)];
        // HTML kinds 1 to 5 end on the line holding their end marker, which is added first. Kinds
        // 6 and 7 end at a blank line instead, in match_continuation.
        if (html.html_kind <= 5 && html_block_ends(html.html_kind, rest_of_line())) {
            finalize(container);
        }
        break;
    }
    case BlockType::Paragraph:
        add_line_to(container);
        break;
    case BlockType::Table: {
        Block &table = m_blocks[static_cast<std::size_t>(container)];
        const std::size_t rows_before = table_of(table).rows.size();
        add_table_row(table, m_line.substr(m_first_nonspace));
        // A row is refused only when padding its missing cells would pass kMaxFilledCells.
        if (table_of(table).rows.size() == rows_before) {
            // The table refused the row: it ends, and the line starts a paragraph.
            finalize(container);
            // The paragraph goes under the table's parent, which is read again by index since
            // finalize and add_block can move blocks.
            const int paragraph = add_block(BlockType::Paragraph,
                                            m_blocks[static_cast<std::size_t>(container)].parent);
            advance_to_nonspace();
            add_line_to(paragraph);
        }
        break;
    }
    // Headings and thematic breaks were finished as they started; there is nothing to add.
    case BlockType::Heading:
    case BlockType::ThematicBreak:
        break;
    case BlockType::Document:
    case BlockType::Blockquote:
    case BlockType::List:
    case BlockType::Item:
        // A non-blank line in a container block starts a paragraph; a blank line adds nothing.
        if (!m_blank) {
            const int paragraph = add_block(BlockType::Paragraph, container);
            advance_to_nonspace();
            add_line_to(paragraph);
        }
        break;
    }
}

// Paragraph lines are joined by '\n' with no trailing newline; code, HTML and math lines each end
// in '\n'. Blank lines do not move an indented code block's end_line, so trailing blank lines fall
// outside its line range.
void BlockParser::add_line_to(int block_index) {
    Block &block = m_blocks[static_cast<std::size_t>(block_index)];
    switch (block.type) {
    case BlockType::Paragraph:
        if (!block.content.view().empty()) {
            block.content.push_back('\n', m_source);
        }
        append_rest_with_tab_remainder(block.content);
        block.end_line = m_line_number;
        break;
    case BlockType::CodeIndented:
        append_rest_with_tab_remainder(block.content);
        block.content.push_back('\n', m_source);
        if (!m_blank) {
            block.end_line = m_line_number;
        }
        break;
    case BlockType::CodeFenced:
    case BlockType::Html:
    case BlockType::Math:
        append_rest_with_tab_remainder(block.content);
        block.content.push_back('\n', m_source);
        block.end_line = m_line_number;
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------
// Continuation

BlockParser::Match BlockParser::match_continuation(int block_index) {
    Block &block = m_blocks[static_cast<std::size_t>(block_index)];
    find_next_nonspace();
    switch (block.type) {
    case BlockType::Blockquote:
        // A '>' within 3 columns, followed by at most one space or tab column, which may be part
        // of a tab.
        if (m_indent <= 3 && peek_at(m_first_nonspace) == '>') {
            advance_to_nonspace();
            advance_offset(1, false);
            if (is_space_or_tab(peek_at(m_offset))) {
                advance_offset(1, true);
            }
            block.end_line = m_line_number;
            return Match::Matched;
        }
        return Match::Failed;
    case BlockType::Item:
        // A blank line keeps an item open only when the item has content. An item that began empty
        // ends at a blank line.
        if (m_blank) {
            if (block.children.empty()) {
                return Match::Failed;
            }
            advance_to_nonspace();
            return Match::Matched;
        }
        // Content must be indented past marker and padding. For "- a", marker_offset 0 and padding
        // 2, so later lines need 2 columns.
        if (m_indent >= block.marker_offset + block.padding) {
            advance_offset(block.marker_offset + block.padding, true);
            return Match::Matched;
        }
        return Match::Failed;
    case BlockType::List:
        // A list always continues; whether its last item does is decided one level down.
        return Match::Matched;
    case BlockType::CodeFenced:
        return match_fence_continuation(block);
    case BlockType::Math:
        return match_math_continuation(block);
    case BlockType::CodeIndented:
        if (m_indent >= 4) {
            advance_offset(4, true);
            return Match::Matched;
        }
        if (m_blank) {
            advance_to_nonspace();
            return Match::Matched;
        }
        return Match::Failed;
    case BlockType::Html:
        return (m_blank && block.html_kind >= 6) ? Match::Failed : Match::Matched;
    case BlockType::Paragraph:
        return m_blank ? Match::Failed : Match::Matched;
    case BlockType::Table:
        // A blank line or a line indented for code ends a table.
        return (m_blank || m_indent >= 4) ? Match::Failed : Match::Matched;
    case BlockType::Document:
    case BlockType::Heading:
    case BlockType::ThematicBreak:
        break;
    }
    return Match::Failed;
}

// A closing fence has at most 3 columns of indent, the same character, at least the opening length
// and nothing after it but spaces and tabs. "~~~~" closes "~~~", but "``" does not close "```".
BlockParser::Match BlockParser::match_fence_continuation(Block &block) {
    if (m_indent <= 3 && peek_at(m_first_nonspace) == block.fence_char) {
        std::size_t i = m_first_nonspace;
        while (i < m_line.size() && m_line[i] == block.fence_char) {
            ++i;
        }
        if (static_cast<int>(i - m_first_nonspace) >= block.fence_length &&
            is_blank(m_line.substr(i))) {
            block.end_line = m_line_number;
            // block refers into m_blocks, so its index is its distance from the start of the
            // vector.
            finalize(static_cast<int>(&block - m_blocks.data()));
            return Match::Consumed;
        }
    }
    // Content lines lose up to as many leading columns as the opening fence was indented: with a
    // fence at 2, "   x" keeps " x".
    for (int i = 0; i < block.fence_offset && is_space_or_tab(peek_at(m_offset)); ++i) {
        advance_offset(1, true);
    }
    return Match::Matched;
}

BlockParser::Match BlockParser::match_math_continuation(Block &block) {
    // The closing line is "$$" alone, with only spaces and tabs around it.
    if (trim(rest_of_line()) == "$$") {
        block.end_line = m_line_number;
        finalize(static_cast<int>(&block - m_blocks.data()));
        return Match::Consumed;
    }
    return Match::Matched;
}

// ---------------------------------------------------------------------------------------
// Block starts

bool BlockParser::try_block_starts(int &container, bool all_matched) {
    bool started = false;
    for (;;) {
        const BlockType type = m_blocks[static_cast<std::size_t>(container)].type;
        if (type == BlockType::CodeFenced || type == BlockType::CodeIndented ||
            type == BlockType::Html || type == BlockType::Math) {
            break;
        }
        find_next_nonspace();
        // With 4 or more columns of indent, only indented code can start.
        if (m_indent >= 4) {
            started = try_indented_code(container, all_matched) || started;
            break;
        }
        const char c = peek_at(m_first_nonspace);
        bool opened = false;
        bool leaf = true;
        switch (c) {
        case '>':
            opened = try_blockquote(container);
            leaf = false;
            break;
        case '#':
            opened = try_atx_heading(container);
            break;
        case '`':
        case '~':
            opened = try_fence(container);
            break;
        case '$':
            opened = m_options.math && try_math(container);
            break;
        case '<':
            opened = m_options.raw_html == RawHtml::Allow && try_html(container, all_matched);
            break;
        default:
            break;
        }
        // Setext underlines and table delimiter rows only act on an open paragraph, because they
        // reuse its last line.
        if (!opened && (c == '=' || c == '-' || c == '|' || c == ':') &&
            m_blocks[static_cast<std::size_t>(container)].type == BlockType::Paragraph) {
            opened = try_setext_or_table(container, all_matched);
        }
        // Thematic breaks come before list items, so "- - -" and "* * *" are rules, not lists.
        if (!opened && (c == '*' || c == '-' || c == '_')) {
            opened = try_thematic_break(container);
        }
        // A list item is a container, so the loop goes on to find starts in its content.
        if (!opened && (c == '*' || c == '-' || c == '+' || is_ascii_digit(c))) {
            opened = try_list_item(container, all_matched);
            leaf = !opened;
        }
        if (!opened) {
            break;
        }
        started = true;
        if (leaf) {
            break;
        }
    }
    return started;
}

// The walk up only finds the depth the quote will get for the limit check; add_block closes the
// blocks that cannot hold it.
bool BlockParser::try_blockquote(int &container) {
    int parent = container;
    while (!can_contain(m_blocks[static_cast<std::size_t>(parent)].type, BlockType::Blockquote)) {
        parent = m_blocks[static_cast<std::size_t>(parent)].parent;
    }
    // The quote's paragraph text sits three levels below the parent; refuse past the limit.
    if (m_blocks[static_cast<std::size_t>(parent)].depth + 4 > m_options.nesting_limit) {
        return false;
    }
    advance_to_nonspace();
    advance_offset(1, false);
    if (is_space_or_tab(peek_at(m_offset))) {
        advance_offset(1, true);
    }
    container = add_block(BlockType::Blockquote, container);
    m_blocks[static_cast<std::size_t>(container)].markup = ">";
    return true;
}

bool BlockParser::try_atx_heading(int &container) {
    std::size_t i = m_first_nonspace;
    int level = 0;
    // Counting stops at 7, so "#######" reaches level 7 and is refused.
    while (i < m_line.size() && m_line[i] == '#' && level < 7) {
        ++i;
        ++level;
    }
    if (level < 1 || level > 6 || (i < m_line.size() && !is_space_or_tab(m_line[i]))) {
        return false;
    }
    // Examples: "## Title ##" gives "Title", "# #" gives empty text, and "# foo#" keeps "foo#"
    // since no space comes before its '#'.
    std::string_view text = trim(m_line.substr(i));
    // A closing sequence of '#' preceded by a space (or the whole text) is dropped.
    std::size_t end = text.size();
    while (end > 0 && text[end - 1] == '#') {
        --end;
    }
    if (end == 0) {
        text = {};
    } else if (end < text.size() && is_space_or_tab(text[end - 1])) {
        text = trim(text.substr(0, end));
    }
    container = add_block(BlockType::Heading, container);
    Block &heading = m_blocks[static_cast<std::size_t>(container)];
    heading.level = level;
    heading.markup = std::string_view("######").substr(0, static_cast<std::size_t>(level));
    heading.content.assign_source(text);
    // The heading is one line: the rest of the line is used up and the block closes at once.
    m_offset = m_line.size();
    finalize(container);
    return true;
}

bool BlockParser::try_fence(int &container) {
    const char fence_char = peek_at(m_first_nonspace);
    std::size_t i = m_first_nonspace;
    while (i < m_line.size() && m_line[i] == fence_char) {
        ++i;
    }
    const std::size_t length = i - m_first_nonspace;
    if (length < 3) {
        return false;
    }
    const std::string_view info = trim(m_line.substr(i));
    // A backtick fence's info text may not contain a backtick, so a line like "```a```" is not a
    // fence.
    if (fence_char == '`' && info.find('`') != std::string_view::npos) {
        return false;
    }
    container = add_block(BlockType::CodeFenced, container);
    Block &fence = m_blocks[static_cast<std::size_t>(container)];
    fence.fence_char = fence_char;
    fence.fence_length = static_cast<int>(length);
    fence.fence_offset = m_indent;
    fence.info = m_document.store(unescape_string(info));
    fence.markup = m_line.substr(m_first_nonspace, length);
    m_offset = m_line.size();
    // The opening line is not content.
    m_line_taken = true;
    return true;
}

// Lists block indices from the document down to container. The walk ends when the parent index
// drops below zero, past the document.
std::vector<int> BlockParser::open_path(int container) const {
    std::vector<int> path;
    for (int block = container; block >= 0;
         block = m_blocks[static_cast<std::size_t>(block)].parent) {
        path.push_back(block);
    }
    std::reverse(path.begin(), path.end());
    return path;
}

bool BlockParser::try_math(int &container) {
    const std::string_view text = trim(m_line.substr(m_first_nonspace));
    if (!text.starts_with("$$")) {
        return false;
    }
    // "$$ a+b $$" is one-line math; finalize trims it to "a+b". "$$" or "$$$" alone falls to the
    // multi-line form.
    if (text.size() > 3 && text.ends_with("$$")) {
        const std::string_view equation = text.substr(2, text.size() - 4);
        // Equations too long are not math; the line goes on to other starts or becomes paragraph
        // text.
        if (text::utf16_length(equation) > kMaxEquationLength) {
            return false;
        }
        container = add_block(BlockType::Math, container);
        Block &math = m_blocks[static_cast<std::size_t>(container)];
        math.content.assign_source(equation);
        math.markup = "$$";
        m_offset = m_line.size();
        m_line_taken = true;
        finalize(container);
        return true;
    }
    // The multi-line form needs its closing line inside the enclosing block.
    const std::size_t saved_offset = m_offset;
    const int saved_column = m_column;
    const bool saved_partial = m_partial_tab;
    advance_to_nonspace();
    advance_offset(2, false);
    std::string first_line;
    append_rest_with_tab_remainder(first_line);
    int parent = container;
    while (!can_contain(m_blocks[static_cast<std::size_t>(parent)].type, BlockType::Math)) {
        parent = m_blocks[static_cast<std::size_t>(parent)].parent;
    }
    const std::optional<std::size_t> span = math_span_length(open_path(parent));
    m_line = m_lines[m_line_number];
    // The total is the first line, its newline and every line up to the closing one, in UTF-16
    // units.
    if (!span || text::utf16_length(first_line) + 1 + *span > kMaxEquationLength) {
        m_offset = saved_offset;
        m_column = saved_column;
        m_partial_tab = saved_partial;
        find_next_nonspace();
        return false;
    }
    container = add_block(BlockType::Math, container);
    Block &math = m_blocks[static_cast<std::size_t>(container)];
    // First line of the content, ended like every later line added by add_line_to.
    first_line.push_back('\n');
    math.content.assign_copy(std::move(first_line));
    math.markup = "$$";
    m_offset = m_line.size();
    m_line_taken = true;
    return true;
}

// Repeats the continuation checks of the quotes, lists and items on path for a look-ahead line,
// consuming their markers on the cursor. path[0] is the document. Any other block type on the path
// fails.
bool BlockParser::path_continues(const std::vector<int> &path) {
    for (std::size_t i = 1; i < path.size(); ++i) {
        const Block &block = m_blocks[static_cast<std::size_t>(path[i])];
        find_next_nonspace();
        switch (block.type) {
        case BlockType::Blockquote:
            if (m_indent > 3 || peek_at(m_first_nonspace) != '>') {
                return false;
            }
            advance_to_nonspace();
            advance_offset(1, false);
            if (is_space_or_tab(peek_at(m_offset))) {
                advance_offset(1, true);
            }
            break;
        case BlockType::Item:
            if (m_blank) {
                advance_to_nonspace();
            } else if (m_indent >= block.marker_offset + block.padding) {
                advance_offset(block.marker_offset + block.padding, true);
            } else {
                return false;
            }
            break;
        case BlockType::List:
            break;
        default:
            return false;
        }
    }
    return true;
}

std::optional<std::size_t> BlockParser::math_span_length(const std::vector<int> &path) {
    const auto span_from = [this](std::uint32_t line) -> std::optional<std::size_t> {
        if (!m_math_found) {
            return std::nullopt;
        }
        const std::size_t last = m_math_stop - 1 - m_math_from;
        const std::size_t first = line - m_math_from;
        return m_math_prefix[last] - m_math_prefix[first];
    };
    // The current line must lie strictly inside the scanned range, so a retry on the same line
    // rescans.
    if (m_math_valid && m_math_path == path && m_line_number > m_math_from &&
        m_line_number < m_math_stop) {
        return span_from(m_line_number);
    }
    m_math_valid = true;
    m_math_path = path;
    m_math_from = m_line_number;
    m_math_found = false;
    m_math_prefix.assign(1, 0);
    m_math_stop = static_cast<std::uint32_t>(m_lines.size());
    for (std::size_t line = m_line_number + 1; line < m_lines.size(); ++line) {
        m_line = m_lines[line];
        m_offset = 0;
        m_column = 0;
        m_partial_tab = false;
        if (!path_continues(path)) {
            // Containers end before any closing line: the scan stops without a find, and span_from
            // returns nullopt.
            m_math_stop = static_cast<std::uint32_t>(line);
            break;
        }
        std::string rest;
        append_rest_with_tab_remainder(rest);
        if (trim(rest) == "$$") {
            m_math_stop = static_cast<std::uint32_t>(line);
            m_math_found = true;
            break;
        }
        m_math_prefix.push_back(m_math_prefix.back() + text::utf16_length(rest) + 1);
    }
    return span_from(m_line_number);
}

// The flag tells html_block_start whether a paragraph, open or lazily continued, would be
// interrupted; 0 means no HTML block starts here.
bool BlockParser::try_html(int &container, bool all_matched) {
    const bool in_paragraph =
        m_blocks[static_cast<std::size_t>(container)].type == BlockType::Paragraph;
    const bool lazy_paragraph =
        !all_matched && m_blocks[static_cast<std::size_t>(m_tip)].type == BlockType::Paragraph;
    const int kind =
        html_block_start(m_line.substr(m_first_nonspace), !in_paragraph && !lazy_paragraph);
    if (kind == 0) {
        return false;
    }
    container = add_block(BlockType::Html, container);
    m_blocks[static_cast<std::size_t>(container)].html_kind = kind;
    return true;
}

// The paragraph must be the last child of its parent. It is closed and unlinked, but its record
// stays in m_blocks. The tip, the last match and container all move up to the parent.
void BlockParser::drop_paragraph(int &container) {
    Block &paragraph = m_blocks[static_cast<std::size_t>(container)];
    const int parent = paragraph.parent;
    paragraph.open = false;
    m_blocks[static_cast<std::size_t>(parent)].children.pop_back();
    if (m_tip == container) {
        m_tip = parent;
    }
    if (m_last_matched == container) {
        m_last_matched = parent;
    }
    container = parent;
}

// Tables are tried first. If the paragraph is dropped because only link definitions remained,
// nothing opens. If the table is refused for another reason, the line can still be a setext
// underline: "Title" over "---" becomes a heading.
bool BlockParser::try_setext_or_table(int &container, bool /*all_matched*/) {
    const std::string_view rest = m_line.substr(m_first_nonspace);
    if (m_options.tables) {
        if (const auto aligns = parse_delimiter_row(rest)) {
            if (try_table(container, *aligns)) {
                return true;
            }
            if (m_blocks[static_cast<std::size_t>(container)].type != BlockType::Paragraph) {
                return false;
            }
        }
    }
    // rest is not empty: the caller saw one of '=', '-', '|' or ':' at this position.
    const char marker = rest[0];
    if (marker != '=' && marker != '-') {
        return false;
    }
    std::size_t i = 0;
    while (i < rest.size() && rest[i] == marker) {
        ++i;
    }
    if (!is_blank(rest.substr(i))) {
        return false;
    }
    Block &paragraph = m_blocks[static_cast<std::size_t>(container)];
    // Link definitions leave the paragraph first, so a paragraph holding only definitions is not
    // made a heading.
    resolve_references(paragraph);
    if (text::trim_ascii_space(paragraph.content.view()).empty()) {
        drop_paragraph(container);
        return false;
    }
    // The paragraph was the deepest open block, so nothing is left unmatched.
    m_unmatched_pending = false;
    paragraph.type = BlockType::Heading;
    paragraph.level = marker == '=' ? 1 : 2;
    paragraph.markup = marker == '=' ? "=" : "-";
    paragraph.content.narrow(text::trim_ascii_space(paragraph.content.view()));
    paragraph.end_line = m_line_number;
    m_offset = m_line.size();
    finalize(container);
    return true;
}

// The header is the paragraph's last line. It needs a pipe, less than 4 columns of indent and as
// many cells as the delimiter row: "a | b" over "--|--" gives two columns. Any other refusal
// leaves the paragraph intact for the setext check.
bool BlockParser::try_table(int &container, const std::vector<Alignment> &aligns) {
    Block &paragraph = m_blocks[static_cast<std::size_t>(container)];
    resolve_references(paragraph);
    if (text::trim_ascii_space(paragraph.content.view()).empty()) {
        drop_paragraph(container);
        return false;
    }
    const std::string_view text = paragraph.content.view();
    const std::size_t header_start =
        text.rfind('\n') == std::string_view::npos ? 0 : text.rfind('\n') + 1;
    const std::string_view header_line = text.substr(header_start);
    if (header_line.find('|') == std::string::npos) {
        return false;
    }
    std::size_t indent = 0;
    while (indent < header_line.size() && is_space_or_tab(header_line[indent])) {
        ++indent;
    }
    if (indent >= 4) {
        return false;
    }
    CellViews header_cells = split_row(header_line);
    if (header_cells.size() != aligns.size()) {
        return false;
    }
    // The cells outlive the paragraph the line came from: move their views to the document's copy.
    const std::string_view kept_line = m_document.store(header_line);
    for (std::string_view &cell : header_cells) {
        cell = unescape_pipes(
            kept_line.substr(static_cast<std::size_t>(cell.data() - header_line.data()),
                             cell.size()),
            m_document);
    }
    // The header line leaves the paragraph; what remains of it stays a paragraph.
    const int parent = paragraph.parent;
    // A header that is the whole paragraph removes it. Otherwise the earlier lines stay a
    // paragraph that ends two lines up, before the header and the delimiter row.
    if (header_start == 0) {
        drop_paragraph(container);
    } else {
        // header_start - 1 also drops the '\n' before the header.
        paragraph.content.narrow(paragraph.content.view().substr(0, header_start - 1));
        paragraph.end_line = m_line_number - 2;
        finalize(container);
        if (m_last_matched == container) {
            m_last_matched = parent;
        }
        container = parent;
    }
    // Added under parent, so the table follows the paragraph it came from. container is the block
    // to read by index from here on.
    container = add_block(BlockType::Table, parent);
    Block &table_block = m_blocks[static_cast<std::size_t>(container)];
    table_block.start_line = m_line_number - 1;
    table_block.table = static_cast<int>(m_tables.size());
    m_tables.emplace_back();
    TableData &table = m_tables.back();
    table.aligns = aligns;
    table.rows.push_back(std::move(header_cells));
    table.row_lines.push_back(m_line_number - 1);
    m_offset = m_line.size();
    m_line_taken = true;
    return true;
}

// Row cells are cut or padded to the header's column count. With 3 columns, the row "a" adds 2
// filled cells to the table's running total. A row that would push the total past kMaxFilledCells
// is left out.
void BlockParser::add_table_row(Block &table_block, std::string_view line) {
    TableData &table = table_of(table_block);
    CellViews cells = split_row(line);
    const std::size_t columns = table.aligns.size();
    if (cells.size() < columns) {
        if (table.filled_cells + (columns - cells.size()) > kMaxFilledCells) {
            return;
        }
        table.filled_cells += columns - cells.size();
    }
    // Cells past the header's count are dropped; missing ones are empty.
    cells.resize(columns);
    for (std::string_view &cell : cells) {
        cell = unescape_pipes(cell, m_document);
    }
    table.rows.push_back(std::move(cells));
    table.row_lines.push_back(m_line_number);
    table_block.end_line = m_line_number;
}

bool BlockParser::try_thematic_break(int &container) {
    const std::string_view rest = m_line.substr(m_first_nonspace);
    if (!is_thematic_break(rest)) {
        return false;
    }
    container = add_block(BlockType::ThematicBreak, container);
    Block &rule = m_blocks[static_cast<std::size_t>(container)];
    std::string markup;
    for (char c : rest) {
        if (!is_space_or_tab(c)) {
            markup.push_back(c);
        }
    }
    // The markup keeps only the marker characters: "* * *" is stored as "***".
    rule.markup = m_document.store(markup);
    m_offset = m_line.size();
    finalize(container);
    return true;
}

// Reads a bullet or an ordered marker of at most 9 digits, so the number stays below a billion. A
// marker must be followed by a space, a tab or the end of the line.
bool BlockParser::try_list_item(int &container, bool /*all_matched*/) {
    const std::size_t start = m_first_nonspace;
    const char c = peek_at(start);
    bool ordered = false;
    std::int64_t number = 0;
    char marker = c;
    std::size_t marker_end = start + 1;
    if (is_ascii_digit(c)) {
        std::size_t i = start;
        while (i < m_line.size() && i - start < 9 && is_ascii_digit(m_line[i])) {
            number = number * 10 + (m_line[i] - '0');
            ++i;
        }
        if (i >= m_line.size() || (m_line[i] != '.' && m_line[i] != ')')) {
            return false;
        }
        ordered = true;
        marker = m_line[i];
        marker_end = i + 1;
    }
    if (marker_end < m_line.size() && !is_space_or_tab(m_line[marker_end])) {
        return false;
    }
    const Block &current = m_blocks[static_cast<std::size_t>(container)];
    const bool rest_blank = is_blank(m_line.substr(marker_end));
    // Inside a paragraph only a non-empty item may start a list, and an ordered one only from 1:
    // in "text" followed by "2. x", the second line stays paragraph text.
    if (current.type == BlockType::Paragraph && (rest_blank || (ordered && number != 1))) {
        return false;
    }
    // A new item joins the open list only with the same kind and marker character; "-" after "*"
    // starts a new list.
    const bool continues_list =
        current.type == BlockType::List && current.ordered == ordered && current.marker == marker;
    int list_parent = container;
    while (!continues_list &&
           !can_contain(m_blocks[static_cast<std::size_t>(list_parent)].type, BlockType::List)) {
        list_parent = m_blocks[static_cast<std::size_t>(list_parent)].parent;
    }
    const int list_depth =
        continues_list ? current.depth : m_blocks[static_cast<std::size_t>(list_parent)].depth + 1;
    // The item's paragraph text sits three levels below the list; refuse past the limit.
    if (list_depth + 3 >= m_options.nesting_limit) {
        return false;
    }

    // marker_offset is the indent before the marker, measured from the current column.
    const int marker_offset = m_indent;
    advance_to_nonspace();
    advance_offset(static_cast<int>(marker_end - start), true);
    const std::size_t saved_offset = m_offset;
    const int saved_column = m_column;
    const bool saved_partial = m_partial_tab;
    const int spaces_start = m_column;
    // Up to 5 columns of spaces after the marker are counted.
    while (m_column - spaces_start < 5 && is_space_or_tab(peek_at(m_offset))) {
        advance_offset(1, true);
    }
    const int spaces = m_column - spaces_start;
    const int marker_width = static_cast<int>(marker_end - start);
    int padding = marker_width + spaces;
    // With 5 or more columns, none, or an empty rest, only one column counts: "-     code" gets
    // padding 2, so its content starts with indented code. "1.  a" gets padding 4.
    if (spaces >= 5 || spaces < 1 || rest_blank) {
        m_offset = saved_offset;
        m_column = saved_column;
        m_partial_tab = saved_partial;
        if (is_space_or_tab(peek_at(m_offset))) {
            advance_offset(1, true);
        }
        padding = marker_width + 1;
    }

    int list = container;
    if (!continues_list) {
        list = add_block(BlockType::List, container);
        Block &created = m_blocks[static_cast<std::size_t>(list)];
        created.ordered = ordered;
        created.marker = marker;
        created.number = number;
        // The markup is the marker's last character: '.' or ')' for ordered lists.
        created.markup = m_line.substr(marker_end - 1, 1);
    }
    container = add_block(BlockType::Item, list);
    Block &item = m_blocks[static_cast<std::size_t>(container)];
    item.ordered = ordered;
    item.marker = marker;
    item.number = number;
    item.marker_offset = marker_offset;
    item.padding = padding;
    item.markup = m_line.substr(marker_end - 1, 1);
    return true;
}

// Indented code cannot interrupt a paragraph; the line then continues the paragraph instead. A
// blank line never starts code.
bool BlockParser::try_indented_code(int &container, bool /*all_matched*/) {
    if (m_blank || m_blocks[static_cast<std::size_t>(m_tip)].type == BlockType::Paragraph) {
        return false;
    }
    advance_offset(4, true);
    container = add_block(BlockType::CodeIndented, container);
    return true;
}

// ---------------------------------------------------------------------------------------
// Tree maintenance

int BlockParser::last_open_child(int block) const noexcept {
    const Block &parent = m_blocks[static_cast<std::size_t>(block)];
    if (parent.children.empty()) {
        return -1;
    }
    const int child = parent.children.back();
    return m_blocks[static_cast<std::size_t>(child)].open ? child : -1;
}

// Items live only in lists and lists hold only items; leaf blocks hold nothing.
bool BlockParser::can_contain(BlockType parent, BlockType child) const noexcept {
    switch (parent) {
    case BlockType::Document:
    case BlockType::Blockquote:
    case BlockType::Item:
        return child != BlockType::Item;
    case BlockType::List:
        return child == BlockType::Item;
    default:
        return false;
    }
}

// Closes the deferred unmatched blocks first, then every open block up the chain that cannot hold
// type: an open paragraph is closed before a heading starts. push_back can move every Block, so
// references into m_blocks taken before this call must not be used after it.
int BlockParser::add_block(BlockType type, int container) {
    if (m_unmatched_pending) {
        m_unmatched_pending = false;
        close_unmatched(m_last_matched);
    }
    while (!can_contain(m_blocks[static_cast<std::size_t>(container)].type, type)) {
        const int parent = m_blocks[static_cast<std::size_t>(container)].parent;
        finalize(container);
        container = parent;
    }
    Block block;
    block.type = type;
    block.parent = container;
    block.depth = m_blocks[static_cast<std::size_t>(container)].depth + 1;
    block.start_line = m_line_number;
    block.end_line = m_line_number;
    const int index = static_cast<int>(m_blocks.size());
    m_blocks.push_back(std::move(block));
    m_blocks[static_cast<std::size_t>(container)].children.push_back(index);
    m_tip = index;
    return index;
}

void BlockParser::close_unmatched(int last_matched) {
    // Stops at the document, index 0, even if last_matched is not an ancestor.
    while (m_tip != last_matched && m_tip > 0) {
        finalize(m_tip);
    }
}

// Removes link reference definitions at the start of the paragraph and records them in
// m_references. Each must begin with '[' after spaces or tabs. start_line moves down by the
// newlines consumed, and the result is the byte count removed.
std::size_t BlockParser::resolve_references(Block &paragraph) {
    const std::string_view content = paragraph.content.view();
    std::size_t pos = 0;
    std::uint32_t lines = 0;
    while (pos < content.size()) {
        std::size_t start = pos;
        while (start < content.size() && is_space_or_tab(content[start])) {
            ++start;
        }
        if (start >= content.size() || content[start] != '[') {
            break;
        }
        const std::string_view rest = content.substr(start);
        const std::size_t used =
            parse_reference_definition(rest, m_references, m_options.destination_filter);
        if (used == 0) {
            break;
        }
        lines += static_cast<std::uint32_t>(
            std::count(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(used), '\n'));
        pos = start + used;
    }
    if (pos > 0) {
        paragraph.content.narrow(content.substr(pos));
        paragraph.start_line += lines;
    }
    return pos;
}

// A paragraph with no text left is unlinked from its parent if it is the last child; its record
// stays in m_blocks.
void BlockParser::finalize_paragraph(Block &paragraph) {
    resolve_references(paragraph);
    if (text::trim_ascii_space(paragraph.content.view()).empty()) {
        std::vector<int> &siblings = m_blocks[static_cast<std::size_t>(paragraph.parent)].children;
        const int self = static_cast<int>(&paragraph - m_blocks.data());
        if (!siblings.empty() && siblings.back() == self) {
            siblings.pop_back();
        }
    }
}

void BlockParser::finalize_list(Block &list) {
    const auto &items = list.children;
    bool tight = true;
    for (std::size_t i = 0; i < items.size() && tight; ++i) {
        const Block &item = m_blocks[static_cast<std::size_t>(items[i])];
        if (i + 1 < items.size() &&
            m_blocks[static_cast<std::size_t>(items[i + 1])].start_line > item.end_line + 1) {
            tight = false;
        }
        for (std::size_t j = 0; j + 1 < item.children.size() && tight; ++j) {
            const Block &child = m_blocks[static_cast<std::size_t>(item.children[j])];
            const Block &next = m_blocks[static_cast<std::size_t>(item.children[j + 1])];
            if (next.start_line > child.end_line + 1) {
                tight = false;
            }
        }
    }
    list.tight = tight;
    if (!items.empty()) {
        list.end_line =
            std::max(list.end_line, m_blocks[static_cast<std::size_t>(items.back())].end_line);
    }
}

void BlockParser::finalize(int index) {
    Block &block = m_blocks[static_cast<std::size_t>(index)];
    block.open = false;
    switch (block.type) {
    case BlockType::Paragraph:
        finalize_paragraph(block);
        break;
    // The last line ends in '\n'. end is that newline, and start is just after the one before.
    // "a\n\n  \n" loses its two blank lines and keeps "a\n".
    case BlockType::CodeIndented: {
        // Trailing blank lines are not part of the code.
        std::string_view code = block.content.view();
        while (!code.empty()) {
            const std::size_t end = code.size() - 1;
            std::size_t start = 0;
            if (end > 0) {
                const std::size_t previous = code.rfind('\n', end - 1);
                start = previous == std::string_view::npos ? 0 : previous + 1;
            }
            if (!is_blank(code.substr(start, end - start))) {
                break;
            }
            code = code.substr(0, start);
        }
        block.content.narrow(code);
        break;
    }
    case BlockType::List:
        finalize_list(block);
        break;
    case BlockType::Item:
    case BlockType::Blockquote:
        if (!block.children.empty()) {
            block.end_line = std::max(
                block.end_line, m_blocks[static_cast<std::size_t>(block.children.back())].end_line);
        }
        break;
    case BlockType::Math:
        block.content.narrow(text::trim_ascii_space(block.content.view()));
        break;
    default:
        break;
    }
    // The document's parent index is negative, so closing it leaves m_tip at 0.
    if (m_tip == index && block.parent >= 0) {
        m_tip = block.parent;
    }
}

// ---------------------------------------------------------------------------------------
// Tokens

Token &BlockParser::add_token(TokenList &out, TokenKind kind, std::int8_t nesting, int depth) {
    Token &token = out.emplace_back();
    token.kind = kind;
    token.nesting = nesting;
    token.depth = static_cast<std::uint16_t>(std::max(depth, 0));
    return token;
}

// Sizes the reserve in emit_all and emit_each, so it has to count what emit adds. Tables have 2
// table, 2 thead and, with body rows, 2 tbody tokens, plus 2 per row and 3 per cell. 3 rows of 2
// columns give 4 + 2 + 3 × 8 = 30.
std::size_t BlockParser::token_count(int index) const {
    const Block &block = m_blocks[static_cast<std::size_t>(index)];
    switch (block.type) {
    case BlockType::Blockquote:
    case BlockType::List:
    case BlockType::Item: {
        std::size_t count = 2;
        for (int child : block.children) {
            count += token_count(child);
        }
        return count;
    }
    case BlockType::Paragraph:
    case BlockType::Heading:
        return 3;
    case BlockType::Table: {
        const TableData &table = table_of(block);
        const std::size_t rows = table.rows.size();
        return 4 + (rows > 1 ? 2 : 0) + rows * (2 + 3 * table.aligns.size());
    }
    default:
        return 1;
    }
}

// Text still in the source is used as is; owned text is copied into document storage so the token
// outlives the parser.
std::string_view BlockParser::stored_text(const BlockText &text) {
    return text.in_source() ? text.view() : m_document.store(text.view());
}

// Built on first use, after build has filled m_references, with references to the options, the
// definitions and the document.
InlineParsing &BlockParser::inline_parsing() {
    if (!m_inline) {
        m_inline_context =
            std::make_unique<InlineContext>(InlineContext{m_options, m_references, m_document});
        m_inline = std::make_unique<InlineParsing>(*m_inline_context);
    }
    return *m_inline;
}

void BlockParser::emit_leaf_inline(const Block &block, std::string_view text, int depth,
                                   TokenList &out) {
    Token &token = add_token(out, TokenKind::Inline, 0, depth);
    // text is part of block.content, so owned content must be copied before the parser's blocks go
    // away.
    token.content = block.content.in_source() ? text : m_document.store(text);
    token.lines = SourceLines{block.start_line, block.end_line + 1};
    inline_parsing().parse(token.content, 0, token.children);
}

void BlockParser::emit(int index, TokenList &out) {
    const Block &block = m_blocks[static_cast<std::size_t>(index)];
    // Token line ranges are half-open: end_line + 1 is one past the block's last line.
    const SourceLines lines{block.start_line, block.end_line + 1};
    const int depth = block.depth;
    const auto open_close = [&](TokenKind open, TokenKind close, auto &&body) {
        const std::size_t open_index = out.size();
        Token &opening = add_token(out, open, 1, depth);
        opening.lines = lines;
        opening.markup = block.markup;
        body(opening);
        // body appends tokens and can reallocate out, so the opening token is read again by index
        // rather than through opening.
        const Token &opened = out[open_index];
        Token &closing = add_token(out, close, -1, depth);
        closing.markup = opened.markup;
        closing.number = opened.number;
        closing.tight = opened.tight;
        closing.hidden = opened.hidden;
    };
    switch (block.type) {
    case BlockType::Blockquote:
        open_close(TokenKind::BlockquoteOpen, TokenKind::BlockquoteClose, [&](Token &) {
            for (int child : block.children) {
                emit(child, out);
            }
        });
        break;
    case BlockType::List: {
        const TokenKind open =
            block.ordered ? TokenKind::OrderedListOpen : TokenKind::BulletListOpen;
        const TokenKind close =
            block.ordered ? TokenKind::OrderedListClose : TokenKind::BulletListClose;
        Token &opening = add_token(out, open, 1, depth);
        opening.lines = lines;
        opening.markup = block.markup;
        opening.tight = block.tight;
        if (block.ordered) {
            opening.number = block.number;
            // An ordered list starting at 1 needs no start attribute.
            if (block.number != 1) {
                opening.attrs.push_back(Attribute{"start", std::to_string(block.number)});
            }
        }
        for (int child : block.children) {
            emit(child, out);
        }
        Token &closing = add_token(out, close, -1, depth);
        closing.markup = block.markup;
        closing.tight = block.tight;
        break;
    }
    case BlockType::Item:
        open_close(TokenKind::ListItemOpen, TokenKind::ListItemClose, [&](Token &opening) {
            if (block.ordered) {
                opening.number = block.number;
            }
            for (int child : block.children) {
                emit(child, out);
            }
        });
        break;
    case BlockType::Paragraph: {
        const Block &parent = m_blocks[static_cast<std::size_t>(block.parent)];
        // Paragraphs directly in an item of a tight list are hidden; parent.parent is that list.
        const bool hidden = parent.type == BlockType::Item &&
                            m_blocks[static_cast<std::size_t>(parent.parent)].tight;
        std::string_view text = text::trim_ascii_space(block.content.view());
        open_close(TokenKind::ParagraphOpen, TokenKind::ParagraphClose, [&](Token &opening) {
            opening.hidden = hidden;
            emit_leaf_inline(block, text, depth + 1, out);
        });
        break;
    }
    case BlockType::Heading: {
        open_close(TokenKind::HeadingOpen, TokenKind::HeadingClose, [&](Token &opening) {
            opening.number = block.level;
            emit_leaf_inline(block, block.content.view(), depth + 1, out);
        });
        break;
    }
    case BlockType::ThematicBreak: {
        Token &rule = add_token(out, TokenKind::Hr, 0, depth);
        rule.lines = lines;
        rule.markup = block.markup;
        break;
    }
    case BlockType::CodeIndented:
    case BlockType::CodeFenced: {
        const bool fenced = block.type == BlockType::CodeFenced;
        Token &code = add_token(out, fenced ? TokenKind::Fence : TokenKind::CodeBlock, 0, depth);
        code.lines = lines;
        code.content = stored_text(block.content);
        if (fenced) {
            code.markup = block.markup;
            code.info = block.info;
        }
        break;
    }
    case BlockType::Html: {
        Token &html = add_token(out, TokenKind::HtmlBlock, 0, depth);
        html.lines = lines;
        html.content = stored_text(block.content);
        break;
    }
    case BlockType::Math: {
        Token &math = add_token(out, TokenKind::MathBlock, 0, depth);
        math.lines = lines;
        math.markup = "$$";
        math.content = stored_text(block.content);
        break;
    }
    case BlockType::Table:
        emit_table(block, out);
        break;
    case BlockType::Document:
        break;
    }
}

// Row 0 is the header. Its thead spans the header and delimiter lines, and the tbody spans from
// the first body row to the table's end. Each cell carries its alignment both as a field and as a
// style attribute, which it gets only when an alignment is set. Closing tokens carry no line
// range.
void BlockParser::emit_table(const Block &block, TokenList &out) {
    const int depth = block.depth;
    const TableData &table = table_of(block);
    const auto add = [&](TokenKind kind, std::int8_t nesting, int token_depth,
                         std::optional<SourceLines> lines) {
        add_token(out, kind, nesting, token_depth).lines = lines;
    };
    add(TokenKind::TableOpen, 1, depth, SourceLines{block.start_line, block.end_line + 1});
    for (std::size_t row = 0; row < table.rows.size(); ++row) {
        const bool header = row == 0;
        const std::uint32_t line = table.row_lines[row];
        const SourceLines row_lines{line, line + 1};
        if (row == 0) {
            add(TokenKind::TheadOpen, 1, depth + 1, SourceLines{line, line + 2});
        } else if (row == 1) {
            add(TokenKind::TbodyOpen, 1, depth + 1, SourceLines{line, block.end_line + 1});
        }
        add(TokenKind::TrOpen, 1, depth + 2, row_lines);
        for (std::size_t column = 0; column < table.rows[row].size(); ++column) {
            const Alignment align = table.aligns[column];
            Token &cell =
                add_token(out, header ? TokenKind::ThOpen : TokenKind::TdOpen, 1, depth + 3);
            cell.lines = row_lines;
            cell.align = align;
            if (align != Alignment::None) {
                cell.attrs.push_back(Attribute{"style", std::string(alignment_style(align))});
            }
            Token &content = add_token(out, TokenKind::Inline, 0, depth + 4);
            content.content = table.rows[row][column];
            content.lines = row_lines;
            inline_parsing().parse(content.content, 0, content.children);
            add_token(out, header ? TokenKind::ThClose : TokenKind::TdClose, -1, depth + 3).align =
                align;
        }
        add(TokenKind::TrClose, -1, depth + 2, std::nullopt);
        if (row == 0) {
            add(TokenKind::TheadClose, -1, depth + 1, std::nullopt);
        }
    }
    if (table.rows.size() > 1) {
        add(TokenKind::TbodyClose, -1, depth + 1, std::nullopt);
    }
    add(TokenKind::TableClose, -1, depth, std::nullopt);
}

} // namespace quorvello::markdown
