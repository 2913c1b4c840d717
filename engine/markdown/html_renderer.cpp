/*
 * Turns a token stream into HTML. `render` walks block tokens and hands each to
 * `render_block_token`, which writes leaf blocks (code, fences, raw HTML, display math, rules)
 * whole and writes an open or close tag for the rest. An `Inline` token's children go through
 * `render_inline` and `render_inline_token` the same way. Hidden tokens write nothing themselves
 * but decide where newlines fall around their neighbours. The base class has no members, so output
 * depends only on the tokens passed in; `render_html` reserves the output size and runs one
 * renderer over the whole document.
 */
#include "engine/markdown/html_renderer.h"
#include "engine/text/inline_text.h"
#include "engine/text/xml_escape.h"
#include "platform/memory/large_buffer.h"

namespace quorvello::markdown {

void HtmlRenderer::render(std::span<const Token> tokens, std::string &out) {
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        render_block_token(tokens, i, out);
    }
}

void HtmlRenderer::render_inline(std::span<const Token> children, std::string &out) {
    for (std::size_t i = 0; i < children.size(); ++i) {
        render_inline_token(children, i, out);
    }
}

// The children are first flattened to plain text with inline HTML kept as text, and the result is
// escaped once as a whole, so `alt` never contains markup.
void HtmlRenderer::render_alt_text(std::span<const Token> children, std::string &out) {
    std::string alt;
    text::append_inline_text(children, alt, {.html = text::InlineHtml::Keep});
    text::append_xml_escaped(out, alt);
}

void HtmlRenderer::render_attributes(const Token &token, std::string &out) {
    for (const Attribute &attr : token.attrs) {
        out.push_back(' ');
        out.append(attr.name);
        out.append("=\"");
        text::append_xml_escaped(out, attr.value);
        out.push_back('"');
    }
}

void HtmlRenderer::render_open_tag(const Token &token, std::string &out) {
    out.push_back('<');
    out.append(token.tag());
    render_attributes(token, out);
    out.push_back('>');
}

void HtmlRenderer::render_block_token(std::span<const Token> tokens, std::size_t index,
                                      std::string &out) {
    const Token &token = tokens[index];
    switch (token.kind) {
    case TokenKind::Inline:
        render_inline(token.children, out);
        return;
    case TokenKind::CodeBlock:
        out.append("<pre><code>");
        text::append_xml_escaped(out, token.content);
        out.append("</code></pre>\n");
        return;
    case TokenKind::Fence:
        out.append("<pre><code");
        // The `class` attribute is written only when the fence has a language, and that value is
        // escaped like the content.
        if (!token.language().empty()) {
            out.append(" class=\"language-");
            text::append_xml_escaped(out, token.language());
            out.push_back('"');
        }
        out.push_back('>');
        text::append_xml_escaped(out, token.content);
        out.append("</code></pre>\n");
        return;
    case TokenKind::HtmlBlock:
        // Raw HTML block content is appended without any escaping.
        out.append(token.content);
        return;
    case TokenKind::MathBlock:
        out.append("<div class=\"math-display\">\\[");
        text::append_xml_escaped(out, token.content);
        out.append("\\]</div>\n");
        return;
    case TokenKind::Hr:
        out.append("<hr");
        render_attributes(token, out);
        out.append(" />\n");
        return;
    default:
        break;
    }
    // `Inline` is handled above this check, so the text of a hidden (tight-list) paragraph still
    // appears while its `<p>` tags do not.
    if (token.hidden) {
        return;
    }
    // A block tag right after a tight list's paragraph starts on its own line.
    if (token.nesting != -1 && index > 0 && tokens[index - 1].hidden) {
        out.push_back('\n');
    }
    if (token.nesting == -1) {
        out.append("</");
        out.append(token.tag());
        out.push_back('>');
    } else {
        render_open_tag(token, out);
    }
    // Close tags always end with a newline. An open tag followed by inline content or a hidden
    // token gets none, so a tight item `- a` renders as `<li>a</li>` and a newline.
    bool line_feed = true;
    if (token.nesting == 1 && index + 1 < tokens.size()) {
        const Token &next = tokens[index + 1];
        // An empty list item is written `<li></li>`; other empty containers keep the newline.
        if (next.kind == TokenKind::Inline || next.hidden ||
            (next.kind == TokenKind::ListItemClose && token.kind == TokenKind::ListItemOpen)) {
            line_feed = false;
        }
    }
    if (line_feed) {
        out.push_back('\n');
    }
}

void HtmlRenderer::render_inline_token(std::span<const Token> children, std::size_t index,
                                       std::string &out) {
    const Token &token = children[index];
    switch (token.kind) {
    case TokenKind::Text:
        text::append_xml_escaped(out, token.content);
        return;
    case TokenKind::Softbreak:
        out.push_back('\n');
        return;
    case TokenKind::Hardbreak:
        out.append("<br />\n");
        return;
    case TokenKind::CodeInline:
        out.append("<code>");
        text::append_xml_escaped(out, token.content);
        out.append("</code>");
        return;
    case TokenKind::HtmlInline:
        out.append(token.content);
        return;
    case TokenKind::MathInline:
        out.append("<span class=\"math-inline\">\\(");
        text::append_xml_escaped(out, token.content);
        out.append("\\)</span>");
        return;
    case TokenKind::Image: {
        // `src` is written first (empty when the token has none), and the loop below skips it so
        // it does not appear twice.
        out.append("<img src=\"");
        text::append_xml_escaped(out, token.attribute("src").value_or(""));
        out.append("\" alt=\"");
        render_alt_text(token.children, out);
        out.push_back('"');
        for (const Attribute &attr : token.attrs) {
            if (attr.name == "src") {
                continue;
            }
            out.push_back(' ');
            out.append(attr.name);
            out.append("=\"");
            text::append_xml_escaped(out, attr.value);
            out.push_back('"');
        }
        out.append(" />");
        return;
    }
    default:
        break;
    }
    // Remaining inline kinds write only their open or close tag, with no newline.
    if (token.nesting == -1) {
        out.append("</");
        out.append(token.tag());
        out.push_back('>');
    } else {
        render_open_tag(token, out);
    }
}

std::string render_html(const Document &document) {
    std::string out;
    // Room for the text and about eight bytes of markup per token, so that dense documents
    // (wide tables) do not regrow the output, copying it into fresh pages each time.
    const std::size_t source = document.source().size();
    // For a 1000-byte source with 100 tokens this reserves 1000 + 250 + 800 = 2050 bytes.
    platform::reserve_large(out, source + source / 4 + 8 * document.tokens().size());
    HtmlRenderer renderer;
    renderer.render(document.tokens(), out);
    return out;
}

} // namespace quorvello::markdown
