/*
 * Adds the preview's rules to the markdown HTML renderer. render_block first walks one top-level
 * block's tokens to set attributes, then renders the block through the base class, with the two
 * overrides taking over images, inline math and block math and passing every other token back to
 * the base class. Heading ids are kept in m_rendered_ids across calls, so all blocks of one
 * response must go through one renderer, in document order, for the first page heading to keep its
 * id.
 */
#include "engine/render/preview_renderer.h"

#include "engine/render/embedded_image.h"
#include "engine/text/xml_escape.h"

#include <span>
#include <string_view>

namespace quorvello::render {
namespace {

using markdown::Token;
using markdown::TokenKind;

// Only the opening tokens of these blocks receive data-source-line; closing tokens, inline tokens
// and other kinds never do.
bool carries_source_line(TokenKind kind) {
    switch (kind) {
    case TokenKind::HeadingOpen:
    case TokenKind::ParagraphOpen:
    case TokenKind::BulletListOpen:
    case TokenKind::OrderedListOpen:
    case TokenKind::BlockquoteOpen:
    case TokenKind::TableOpen:
        return true;
    default:
        return false;
    }
}

/// The digits of a heading written exactly "Source page N", or nothing.
std::optional<std::string_view> source_page_number(std::string_view text) {
    constexpr std::string_view kPrefix = "Source page ";
    // A bare prefix is refused, and so is anything after it that is not a digit: "Source page 12"
    // gives "12", while "Source page 1a" or "Source page  3" give nothing.
    if (!text.starts_with(kPrefix) || text.size() == kPrefix.size()) {
        return std::nullopt;
    }
    const std::string_view digits = text.substr(kPrefix.size());
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    return digits;
}

void add_link_rel(std::span<Token> children) {
    for (Token &child : children) {
        if (child.kind == TokenKind::LinkOpen) {
            child.set_attribute("rel", "noreferrer noopener");
        }
    }
}

} // namespace

PreviewRenderer::PreviewRenderer(const ImageMap &images, const MathMap &math)
    : m_images(images), m_math(math) {}

void PreviewRenderer::render_block(std::span<Token> block, std::size_t first_line,
                                   std::string &out) {
    // Marking comes first because rendering reads the attributes it sets.
    mark_block(block, first_line);
    render(block, out);
}

void PreviewRenderer::mark_block(std::span<Token> block, std::size_t first_line) {
    for (std::size_t i = 0; i < block.size(); ++i) {
        Token &token = block[i];
        // Tokens with no line range, or one starting before the block, get no mark. Lines count
        // from 1 within the block: first_line 10 and begin 12 give "3".
        if (carries_source_line(token.kind) && token.lines && token.lines->begin >= first_line) {
            const std::size_t relative = token.lines->begin - first_line + 1;
            token.set_attribute("data-source-line", std::to_string(relative));
        }
        // The heading's text is the token right after its opening token; the bound check keeps a
        // heading that ends the span from reading past it.
        if (token.kind == TokenKind::HeadingOpen && i + 1 < block.size()) {
            mark_heading_id(token, block[i + 1]);
        }
        if (token.kind == TokenKind::Inline) {
            add_link_rel(token.children);
        }
    }
}

void PreviewRenderer::mark_heading_id(Token &heading, const Token &content) {
    // Only an inline token qualifies, and its whole raw text must match: "Source page 4" yields
    // the id "source-page-4".
    const auto number =
        content.kind == TokenKind::Inline ? source_page_number(content.content) : std::nullopt;
    if (number) {
        std::string id = "source-page-" + std::string(*number);
        // The first heading to render the id gets it; a repeat keeps its suffixed id, so
        // page links never meet two targets.
        if (!m_rendered_ids.contains(id)) {
            heading.set_attribute("id", id);
            heading.set_attribute("tabindex", "-1");
        }
    }
    // Whatever id the heading ends with, set here or earlier, is recorded, so a later heading
    // cannot be given the same page id.
    if (const auto id = heading.attribute("id")) {
        m_rendered_ids.emplace(*id);
    }
}

void PreviewRenderer::render_block_token(std::span<const Token> tokens, std::size_t index,
                                         std::string &out) {
    const Token &token = tokens[index];
    if (token.kind == TokenKind::MathBlock) {
        render_math(token.content, MathPlacement::Display, out);
        return;
    }
    HtmlRenderer::render_block_token(tokens, index, out);
}

void PreviewRenderer::render_inline_token(std::span<const Token> children, std::size_t index,
                                          std::string &out) {
    const Token &token = children[index];
    if (token.kind == TokenKind::Image) {
        render_image(token, out);
        return;
    }
    if (token.kind == TokenKind::MathInline) {
        render_math(token.content, MathPlacement::InlineText, out);
        return;
    }
    HtmlRenderer::render_inline_token(children, index, out);
}

void PreviewRenderer::render_image(const Token &image, std::string &out) const {
    // A missing src is treated as an empty source. When the source is a key of the image map, its
    // mapped value is what gets checked and written.
    std::string_view source = image.attribute("src").value_or(std::string_view{});
    if (const auto resolved = m_images.find(source); resolved != m_images.end()) {
        source = resolved->second;
    }
    const auto checked = check_embedded_image(source);
    // The check must succeed and report a size; a failed check and a source it reads as no
    // embedded image, such as a web address or relative path, both fall to the placeholder.
    if (checked && checked->has_value()) {
        out += "<img src=\"";
        text::append_xml_escaped(out, source);
        out += "\" alt=\"";
        text::append_xml_escaped(out, image.content);
        out += "\" loading=\"lazy\">";
        return;
    }
    out += "<span class=\"image-placeholder\">[Image unavailable: ";
    text::append_xml_escaped(out, image.content);
    out += " \u2014 check its path or insert a PNG/JPEG]</span>";
}

void PreviewRenderer::render_math(std::string_view tex, MathPlacement placement,
                                  std::string &out) const {
    const bool display = placement == MathPlacement::Display;
    // Equations are found by their exact TeX text. With no entry, the TeX is shown escaped in a
    // note, and display math keeps the trailing newline that the rendered form also ends with.
    const auto found = m_math.find(tex);
    if (found == m_math.end()) {
        out += "<span class=\"math-error\" role=\"note\">Formula needs review: <code>";
        text::append_xml_escaped(out, tex);
        out += "</code></span>";
        if (display) {
            out += '\n';
        }
        return;
    }
    if (display) {
        out += "<div class=\"math-display\">";
        out += found->second.svg;
        out += "</div>\n";
        return;
    }
    out += found->second.svg;
}

} // namespace quorvello::render
