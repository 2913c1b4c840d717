#include "publisher/platform_html.h"

#include <vector>

#include "engine/markdown/html_renderer.h"
#include "engine/markdown/parser.h"
#include "publisher/platform_dialect.h"
#include "publisher/url.h"

namespace quorvello::publisher {
namespace {

using markdown::Token;
using markdown::TokenKind;

markdown::Options platform_options() {
    markdown::Options options = platform_markdown_options();
    // Our own link rule below decides which links survive; the parser's filter would leave a
    // refused link's source text behind instead of just its text.
    options.destination_filter = false;
    return options;
}

/// The standard writer with images reduced to their text and links filtered. One renderer
/// serves one document: it remembers, per open link, whether its markup was kept.
class PlatformRenderer : public markdown::HtmlRenderer {
protected:
    void render_inline_token(std::span<const Token> children, std::size_t index,
                             std::string &out) override {
        const Token &token = children[index];
        switch (token.kind) {
        case TokenKind::Image:
            render_alt_text(token.children, out);
            return;
        case TokenKind::LinkOpen: {
            const bool keep = is_allowed_link(token.attribute("href").value_or(""));
            m_open_links.push_back(keep);
            if (keep) {
                markdown::HtmlRenderer::render_inline_token(children, index, out);
            }
            return;
        }
        case TokenKind::LinkClose: {
            // Each closing event belongs to the innermost open link.
            const bool keep = m_open_links.empty() || m_open_links.back();
            if (!m_open_links.empty()) {
                m_open_links.pop_back();
            }
            if (keep) {
                markdown::HtmlRenderer::render_inline_token(children, index, out);
            }
            return;
        }
        default:
            markdown::HtmlRenderer::render_inline_token(children, index, out);
            return;
        }
    }

private:
    std::vector<bool> m_open_links;
};

} // namespace

std::string render_platform_html(std::string_view source) {
    const markdown::Document document = markdown::parse(source, platform_options());
    std::string html;
    PlatformRenderer renderer;
    renderer.render(document.tokens(), html);
    return html;
}

} // namespace quorvello::publisher
