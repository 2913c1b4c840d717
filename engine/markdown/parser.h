#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <memory_resource>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/markdown/token.h"

namespace quorvello::markdown {

/// What raw HTML in the source becomes.
enum class RawHtml : std::uint8_t {
    Escape, ///< HTML is ordinary text (escaped on output): the dialect everywhere.
    Allow,  ///< HTML blocks and inline HTML pass through (`html_block`, `html_inline`):
            ///< plain CommonMark, for the conformance suite only.
};

/// The parser's options. Every caller passes an explicit value; there is no global state.
/// The named constructors give the option sets the program uses.
struct Options {
    /// Pipe tables with an alignment row.
    bool tables = true;
    /// `~~text~~` strikethrough.
    bool strikethrough = true;
    /// The math extension: `$…$` gives `math_inline`, `$$…$$` gives `math_block`.
    bool math = false;
    /// Bare web addresses (with or without a scheme) and e-mail addresses become links.
    bool linkify = false;
    /// The `writer_heading_anchors` pass: every heading gets `id` and `tabindex`="-1".
    bool heading_anchors = false;
    /// Raw HTML handling.
    RawHtml raw_html = RawHtml::Escape;
    /// Refuse link and image destinations with the schemes `javascript:`, `vbscript:`,
    /// `file:` and `data:` (except `data:image/gif`, `png`, `jpeg` and `webp`); a refused
    /// link or image stays text.
    bool destination_filter = true;
    /// Deepest nesting of block containers and of inline constructs; content below it is
    /// kept as text, never dropped.
    int nesting_limit = 100;

    /// The dialect as exporters read it: tables, strikethrough, no math, no bare-address
    /// links, no anchors.
    [[nodiscard]] static Options exporter() noexcept;
    /// The exporters' dialect with the math extension (PDF and DOCX when the text has a `$`,
    /// equation collection, PDF review).
    [[nodiscard]] static Options exporter_with_math() noexcept;
    /// The preview: math, bare-address links and heading anchors on.
    [[nodiscard]] static Options preview() noexcept;
    /// The HTML exporter: heading anchors on, no math, no bare-address links.
    [[nodiscard]] static Options html_export() noexcept;
    /// The document budget check: the exporters' dialect (no math).
    [[nodiscard]] static Options budget() noexcept;
    /// Plain CommonMark 0.31: raw HTML allowed, no extensions, no destination filter.
    [[nodiscard]] static Options commonmark() noexcept;
};

/// A parsed Markdown document: the token list plus the storage its views point into.
/// Move-only; moving keeps every view in the tokens valid.
class Document {
public:
    Document();
    ~Document();
    Document(Document &&) noexcept;
    Document &operator=(Document &&) noexcept;
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;

    /// The block tokens in document order.
    [[nodiscard]] const TokenList &tokens() const noexcept { return m_tokens; }
    /// Mutable access, for passes that adjust attributes after parsing.
    [[nodiscard]] TokenList &tokens() noexcept { return m_tokens; }
    /// The document's copy of the source text.
    [[nodiscard]] std::string_view source() const noexcept;
    /// Copies `text` into storage owned by this document and returns a view of the copy.
    std::string_view store(std::string_view text);

private:
    friend class BlockParser;
    friend Document parse(std::string_view source, const Options &options);
    friend void parse_blocks(std::string source, const Options &options,
                             const std::function<void(std::span<const Token>)> &sink);
    struct Storage;
    /// The arena the parser emits `children` lists into, made on first use.
    [[nodiscard]] std::pmr::memory_resource *children_arena();
    /// Frees the arena once no token of this document uses it any more.
    void release_children_arena() noexcept;

    std::unique_ptr<Storage> m_storage;
    TokenList m_tokens;
};

/// Parses `source` (UTF-8; invalid sequences are kept as bytes) with `options`.
/// Never fails: every text is some Markdown. Runs in time linear in the input for
/// every input, including pathological nesting and delimiter runs.
[[nodiscard]] Document parse(std::string_view source, const Options &options);

/// Parses `source` like parse() and hands `sink` the block tokens one top-level block at a
/// time, in document order: each call gets a balanced slice (heading ids included when the
/// option is set) that is valid only during the call. Rendering each slice gives the same
/// HTML as rendering parse()'s whole token list; token memory stays bounded by the largest
/// top-level block instead of growing with the document (the command-line tool on large
/// files).
void parse_blocks(std::string source, const Options &options,
                  const std::function<void(std::span<const Token>)> &sink);

/// The `writer_heading_anchors` pass: gives every heading in document order an `id`
/// (unique within the document, "-1", "-2"… appended on repeats) and `tabindex`="-1".
/// `parse` runs it when `Options::heading_anchors` is set.
void apply_heading_anchors(TokenList &tokens);

/// The base id of a heading whose inline text as written is `text`, before the
/// uniqueness suffix ("Source page 3" gives "source-page-3", "!!!" gives "section").
[[nodiscard]] std::string heading_anchor_base(std::string_view text);

} // namespace quorvello::markdown
