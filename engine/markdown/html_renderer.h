#pragma once

#include <span>
#include <string>
#include <string_view>

#include "engine/markdown/parser.h"
#include "engine/markdown/token.h"

namespace quorvello::markdown {

/// The standard CommonMark HTML rendering of a token stream.
///
/// Every token kind has a default rendering; a caller that needs different output for
/// some kinds (the preview: images, math, source lines, link attributes) derives from
/// this class and overrides `render_block_token` / `render_inline_token`, calling the
/// base for the kinds it leaves alone. A renderer keeps no state between calls unless a
/// derived class adds some; `render` may be called on any contiguous slice of a
/// document's block tokens (for example one top-level block) and gives the same HTML for
/// the same slice wherever it sits.
class HtmlRenderer {
public:
    virtual ~HtmlRenderer() = default;

    /// Renders block tokens (a whole document or any balanced slice of it) onto `out`.
    void render(std::span<const Token> tokens, std::string &out);
    /// Renders inline tokens (the `children` of an `inline_` token) onto `out`.
    void render_inline(std::span<const Token> children, std::string &out);
    /// Renders inline tokens as plain text (the `alt` text of images) onto `out`, escaped.
    void render_alt_text(std::span<const Token> children, std::string &out);

protected:
    /// Renders `tokens[index]`, a block token. The default gives CommonMark HTML; math
    /// blocks become `<div class="math-display">` + the escaped TeX wrapped in `\[ \]`.
    virtual void render_block_token(std::span<const Token> tokens, std::size_t index,
                                    std::string &out);
    /// Renders `children[index]`, an inline token. The default gives CommonMark HTML; inline
    /// math becomes `<span class="math-inline">` + the escaped TeX wrapped in `\( \)`.
    virtual void render_inline_token(std::span<const Token> children, std::size_t index,
                                     std::string &out);

    /// Appends `<tag` + the token's attributes + `>` (no newline).
    static void render_open_tag(const Token &token, std::string &out);
    /// Appends the token's attributes, each as ` name="escaped value"`.
    static void render_attributes(const Token &token, std::string &out);
};

/// Renders a whole document with the standard HTML renderer.
[[nodiscard]] std::string render_html(const Document &document);

} // namespace quorvello::markdown
