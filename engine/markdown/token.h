#pragma once

#include <cstdint>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/memory/large_buffer.h"

namespace quorvello::markdown {

/// Every kind of token the parser emits.
///
/// Block tokens form a flat list in document order; containers come as an
/// `_open` token (nesting +1) and a matching `_close` token (nesting -1); leaf
/// blocks without children are single tokens (nesting 0). The text of headings,
/// paragraphs and table cells is one `inline` token whose `children` hold the
/// inline tokens (again flat, with `_open`/`_close` pairs for emphasis, links…).
///
/// The names match the token type names exporters and the preview use
/// (`token_kind_name` gives them as text, e.g. "math_inline").
enum class TokenKind : std::uint8_t {
    // ---- Block tokens ----
    ParagraphOpen,  ///< `<p>`; `hidden` when the paragraph sits in a tight list.
    ParagraphClose, ///< end of a paragraph; `hidden` like its opening.
    HeadingOpen, ///< `<h1>`…`<h6>`; `number` = level 1–6; `markup` = "#"… or "=" / "-" (setext).
                 ///< With heading anchors on, attrs `id` and `tabindex`="-1".
    HeadingClose,     ///< end of a heading; `number` = level.
    BlockquoteOpen,   ///< `<blockquote>`; `markup` = ">".
    BlockquoteClose,  ///< end of a block quote.
    BulletListOpen,   ///< `<ul>`; `markup` = the bullet character; `tight` set for tight lists.
    BulletListClose,  ///< end of a bullet list.
    OrderedListOpen,  ///< `<ol>`; `number` = start number; attr `start` only when it is not 1;
                      ///< `markup` = "." or ")"; `tight` set for tight lists.
    OrderedListClose, ///< end of an ordered list.
    ListItemOpen,     ///< `<li>`; `markup` = the item's marker character; for ordered lists
                      ///< `number` = the item's own number.
    ListItemClose,    ///< end of a list item.
    CodeBlock,        ///< indented code; `content` = the code, every line ending in "\n".
    Fence,            ///< fenced code; `info` = the whole info string (unescaped);
    ///< `language` = its first word; `content` = the code; `markup` = the fence.
    Hr,         ///< thematic break; `markup` = the line's marker characters.
    HtmlBlock,  ///< raw HTML block, only with `RawHtml::Allow`; `content` = the source lines.
    TableOpen,  ///< `<table>` of a pipe table.
    TableClose, ///< end of a table.
    TheadOpen,  ///< `<thead>`: holds exactly one header row.
    TheadClose, ///< end of the header.
    TbodyOpen,  ///< `<tbody>`: present only when the table has body rows.
    TbodyClose, ///< end of the body.
    TrOpen,     ///< `<tr>` table row.
    TrClose,    ///< end of a row.
    ThOpen,     ///< header cell; `align` set and attr `style`="text-align:…" when aligned.
    ThClose,    ///< end of a header cell.
    TdOpen,     ///< body cell; `align` and attr `style` like `th_open`.
    TdClose,    ///< end of a body cell.
    MathBlock,  ///< display math (math option); `content` = the TeX trimmed of whitespace;
                ///< `lines` span the opening through the closing line; `markup` = "$$".
    Inline,     ///< the inline content of a heading, paragraph or cell; `content` = the
                ///< text as written (lines joined by "\n", outer whitespace stripped);
                ///< `children` = the inline tokens. Its name is "inline".

    // ---- Inline tokens (only inside `children`) ----
    Text,        ///< literal text; `content` = the text with escapes and entities decoded.
    Softbreak,   ///< a line ending inside a paragraph.
    Hardbreak,   ///< a hard line break (two spaces or a backslash before the line ending).
    CodeInline,  ///< code span; `content` = the code (line endings as spaces, one space
                 ///< stripped from both ends when both are spaces); `markup` = the backtick run.
    EmOpen,      ///< `<em>`; `markup` = "*" or "_".
    EmClose,     ///< end of emphasis.
    StrongOpen,  ///< `<strong>`; `markup` = "**" or "__".
    StrongClose, ///< end of strong emphasis.
    SOpen,       ///< `<s>` strikethrough; `markup` = "~~".
    SClose,      ///< end of strikethrough.
    LinkOpen,    ///< `<a>`; attr `href` = the normalized (percent-encoded) destination, attr
                 ///< `title` when a title was given; `markup` = "autolink" or "linkify" for
                 ///< those kinds of links, empty for ordinary links.
    LinkClose,   ///< end of a link.
    Image,       ///< `<img>`; attr `src` = the normalized destination, attr `title` when given;
                 ///< `content` = the label as written; `children` = the label's inline tokens.
    HtmlInline,  ///< raw inline HTML, only with `RawHtml::Allow`; `content` = the markup.
    MathInline,  ///< inline math (math option); `content` = the TeX between the dollars,
                 ///< exactly as written; `markup` = "$".
};

/// The token kind's name as exporters and JSON dumps spell it ("heading_open", "inline", …).
[[nodiscard]] std::string_view token_kind_name(TokenKind kind) noexcept;

/// Column alignment of a table cell.
enum class Alignment : std::uint8_t { None, Left, Center, Right };

/// Source lines of a block token: 0-based, `begin` inclusive, `end` exclusive.
struct SourceLines {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
};

/// One HTML attribute, rendered in order as ` name="value"` (the value escaped on output).
struct Attribute {
    std::string name;
    std::string value;
};

/// Where the `children` of a token made now are allocated: while a document's tokens are
/// emitted, that document's arena (one region instead of an allocation per inline token);
/// otherwise ordinary memory. Copies of a token always take ordinary memory.
[[nodiscard]] std::pmr::memory_resource *children_memory() noexcept;

/// One token. Text fields are views into storage owned by the `Document` that holds the
/// token (its copy of the source, or its arena for decoded text); they stay valid as long
/// as that document lives, including after the document is moved.
struct Token {
    TokenKind kind = TokenKind::Text;
    /// +1 opens a container, -1 closes it, 0 stands alone.
    std::int8_t nesting = 0;
    /// Depth of this token in its list (block depth, or inline depth inside `children`).
    std::uint16_t depth = 0;
    /// Paragraph of a tight list: rendered without `<p>` tags.
    bool hidden = false;
    /// Lists: whether the list is tight (items not separated by blank lines).
    bool tight = false;
    /// Cells: the column's alignment.
    Alignment align = Alignment::None;
    /// The source markers of the construct (see each kind).
    std::string_view markup;
    /// The text of the token (see each kind).
    std::string_view content;
    /// Fences: the info string, unescaped.
    std::string_view info;
    /// Block tokens: source lines; absent for inline tokens and closing tokens.
    std::optional<SourceLines> lines;
    /// Headings: level 1–6. Ordered lists: start number (at most nine digits). Ordered list
    /// items: item number.
    std::int32_t number = 0;
    /// HTML attributes in output order (`href`, `title`, `src`, `start`, `style`, `id`, …).
    std::vector<Attribute> attrs;
    /// `inline_` tokens and images: the inline tokens inside.
    std::pmr::vector<Token> children{children_memory()};

    /// HTML element name for elements ("p", "h2", "ul", "a", "img", "code", …), given by the
    /// kind and a heading's level; empty for tokens that are no element.
    [[nodiscard]] std::string_view tag() const noexcept;
    /// Fences: the first word of `info` (the language), empty when none.
    [[nodiscard]] std::string_view language() const noexcept {
        return info.substr(0, info.find_first_of(" \t\n\r\f"));
    }
    /// The value of attribute `name`, or nothing when the token does not carry it.
    [[nodiscard]] std::optional<std::string_view> attribute(std::string_view name) const noexcept;
    /// Sets attribute `name` to `value`, replacing an existing one or appending a new one.
    void set_attribute(std::string_view name, std::string_view value);
};

/// A document's block tokens. Its storage comes from allocate_large(): a list of 32 MiB or more
/// reuses the pages of an earlier parse's list instead of fresh ones.
using TokenList = std::vector<Token, platform::LargeBufferAllocator<Token>>;

} // namespace quorvello::markdown
