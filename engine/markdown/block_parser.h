#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/markdown/inline_parser.h"
#include "engine/markdown/parser.h"
#include "engine/markdown/references.h"

namespace quorvello::markdown {

/// Kinds of nodes in the block tree built line by line.
enum class BlockType : std::uint8_t {
    Document,
    Blockquote,
    List,
    Item,
    Paragraph,
    Heading,
    ThematicBreak,
    CodeIndented,
    CodeFenced,
    Html,
    Table,
    Math,
};

/// The text of a leaf block. While its lines form one unbroken stretch of the document's
/// source it is a view of that stretch (most paragraphs and fences outside containers), so
/// the tokens can point at the source; the first piece that does not continue the stretch
/// turns it into an owned copy.
class BlockText {
public:
    /// The text so far.
    [[nodiscard]] std::string_view view() const noexcept {
        return m_owned ? std::string_view(m_copy) : m_view;
    }
    /// Whether view() points into the source (else into this object).
    [[nodiscard]] bool in_source() const noexcept { return !m_owned; }
    /// Appends `piece`, a view into `source` (possibly empty; its position still counts).
    void append_source(std::string_view piece);
    /// Appends `text`, which is not part of the stretch.
    void append(std::string_view text);
    /// Appends `c`; stays a view when `c` is the source byte right after the stretch.
    void push_back(char c, std::string_view source);
    /// Replaces the text with `piece`, a view into the source.
    void assign_source(std::string_view piece) noexcept;
    /// Replaces the text with the owned `text`.
    void assign_copy(std::string text);
    /// Narrows the text to `part`, a view into view().
    void narrow(std::string_view part);

private:
    void make_owned();

    std::string_view m_view;
    std::string m_copy;
    bool m_owned = false;
};

/// One node of the block tree. Leaves keep their text; containers their children.
struct Block {
    BlockType type = BlockType::Document;
    bool open = true;
    int parent = -1;
    std::vector<int> children;
    std::uint32_t start_line = 0;
    std::uint32_t end_line = 0;
    /// Token depth of this block's own tokens.
    int depth = 0;
    BlockText content;
    // Lists and items.
    bool ordered = false;
    char marker = 0;
    std::int64_t number = 0;
    int marker_offset = 0;
    int padding = 0;
    bool tight = true;
    // Fenced code and math; the views point into the document's storage.
    char fence_char = 0;
    int fence_length = 0;
    int fence_offset = 0;
    std::string_view info;
    std::string_view markup;
    // HTML blocks.
    int html_kind = 0;
    // Headings.
    int level = 0;
    // Tables: index into the parser's table list.
    int table = -1;
};

/// The cells of one table row. Wide rows run to hundreds of thousands of cells, so the list
/// takes its memory like the token lists do (`allocate_large`).
using CellViews = std::vector<std::string_view, platform::LargeBufferAllocator<std::string_view>>;

/// The rows of a pipe table; row 0 is the header.
struct TableData {
    std::vector<Alignment> aligns;
    /// Cell texts with `\|` unescaped: views of the source or of the document's storage.
    std::vector<CellViews> rows;
    std::vector<std::uint32_t> row_lines;
    std::size_t filled_cells = 0;
};

/// Builds the block tree of a document line by line, then emits its tokens with the inline
/// content parsed. One parser serves one `parse` call.
class BlockParser {
public:
    BlockParser(Document &document, const Options &options);
    ~BlockParser();
    BlockParser(const BlockParser &) = delete;
    BlockParser &operator=(const BlockParser &) = delete;
    /// Builds the block tree of the document's source.
    void build();
    /// After build(): fills the document's token list.
    void emit_all();
    /// After build(): hands `sink` the tokens of each top-level block in turn, in a list
    /// that is reused for the next block.
    void emit_each(const std::function<void(TokenList &)> &sink);

private:
    // Line handling.
    void process_line(std::string_view line);
    void find_next_nonspace();
    void advance_offset(int count, bool columns);
    void advance_to_nonspace();
    [[nodiscard]] char peek_at(std::size_t pos) const noexcept;
    [[nodiscard]] std::string_view rest_of_line() const noexcept;
    void add_line_to(int block);
    void append_rest_with_tab_remainder(std::string &out);
    void append_rest_with_tab_remainder(BlockText &out);

    // Continuation of open blocks.
    enum class Match : std::uint8_t { Matched, Failed, Consumed };
    Match match_continuation(int block);
    Match match_fence_continuation(Block &block);
    Match match_math_continuation(Block &block);

    // Block starts; each returns true when it opened something at `container`.
    bool try_block_starts(int &container, bool all_matched);
    bool try_blockquote(int &container);
    bool try_atx_heading(int &container);
    bool try_fence(int &container);
    bool try_math(int &container);
    bool try_html(int &container, bool all_matched);
    bool try_setext_or_table(int &container, bool all_matched);
    bool try_thematic_break(int &container);
    bool try_list_item(int &container, bool all_matched);
    bool try_indented_code(int &container, bool all_matched);
    bool try_table(int &container, const std::vector<Alignment> &aligns);
    void drop_paragraph(int &container);

    // Tree maintenance.
    int add_block(BlockType type, int container);
    void close_unmatched(int last_matched);
    void finalize(int block);
    void finalize_paragraph(Block &block);
    void finalize_list(Block &block);
    [[nodiscard]] int last_open_child(int block) const noexcept;
    [[nodiscard]] bool can_contain(BlockType parent, BlockType child) const noexcept;
    std::size_t resolve_references(Block &paragraph);
    /// Looks for the closing `$$` line of a display equation opened on the current line
    /// inside the containers `path`; answers the length of the lines in between (with their
    /// line endings) or nothing. Clobbers the line cursor.
    std::optional<std::size_t> math_span_length(const std::vector<int> &path);
    bool path_continues(const std::vector<int> &path);
    [[nodiscard]] std::vector<int> open_path(int container) const;
    void add_table_row(Block &table, std::string_view line);
    TableData &table_of(const Block &block) {
        return m_tables[static_cast<std::size_t>(block.table)];
    }
    const TableData &table_of(const Block &block) const {
        return m_tables[static_cast<std::size_t>(block.table)];
    }

    // Token emission.
    void emit(int block, TokenList &out);
    void emit_leaf_inline(const Block &block, std::string_view text, int depth, TokenList &out);
    void emit_table(const Block &block, TokenList &out);
    /// Appends a token to `out`, made in place, and returns it; the reference holds until `out`
    /// grows past its reserved size.
    static Token &add_token(TokenList &out, TokenKind kind, std::int8_t nesting, int depth);
    InlineParsing &inline_parsing();
    /// `text` as a view that lives as long as the document: the source itself, or a copy.
    std::string_view stored_text(const BlockText &text);
    [[nodiscard]] std::size_t token_count(int block) const;

    Document &m_document;
    const Options &m_options;
    std::string_view m_source;
    std::vector<std::string_view> m_lines;
    std::vector<Block> m_blocks;
    std::vector<TableData> m_tables;
    ReferenceMap m_references;
    std::unique_ptr<InlineContext> m_inline_context;
    std::unique_ptr<InlineParsing> m_inline;
    int m_tip = 0;
    int m_last_matched = 0;
    bool m_unmatched_pending = false;
    // The current line was used up by the block it opened (fence or equation opener).
    bool m_line_taken = false;

    // State of the current line.
    std::string_view m_line;
    std::uint32_t m_line_number = 0;
    std::size_t m_offset = 0;
    int m_column = 0;
    bool m_partial_tab = false;
    std::size_t m_first_nonspace = 0;
    int m_first_nonspace_column = 0;
    int m_indent = 0;
    bool m_blank = false;

    // The last display-math look-ahead, reused by openers it passed over: for the container
    // path `m_math_path`, lines after `m_math_from` were scanned up to `m_math_stop`, which
    // closes the equation when `m_math_found`; `m_math_prefix[k]` is the length of the lines
    // m_math_from+1 … m_math_from+k with their line endings.
    std::vector<int> m_math_path;
    std::uint32_t m_math_from = 0;
    std::uint32_t m_math_stop = 0;
    bool m_math_found = false;
    bool m_math_valid = false;
    std::vector<std::size_t> m_math_prefix;
};

} // namespace quorvello::markdown
