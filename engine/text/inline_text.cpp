/*
 * Renders a span of inline tokens as plain text by walking them in order with one
 * InlineTextWriter. Content-bearing tokens are appended, breaks become newlines, and images and
 * links follow the InlineTextRules. For the after-label form, link targets are kept on a stack:
 * pushed at each link open and popped at its close. Nested links, including a link inside an image
 * label written through the same writer, therefore each get their own target.
 */
#include "engine/text/inline_text.h"

#include <string_view>
#include <vector>

namespace quorvello::text {
namespace {

using markdown::Token;
using markdown::TokenKind;

// Reads the attribute without Token::attribute(): this library depends on the token's
// definition only, never on the Markdown library's code, which itself uses this one.
std::string_view href_of(const Token &link) {
    for (const markdown::Attribute &attribute : link.attrs) {
        if (attribute.name == "href") {
            return attribute.value;
        }
    }
    // No href attribute gives an empty target, which AfterLabel then leaves out and BeforeLabel
    // still writes as " () ".
    return {};
}

struct InlineTextWriter {
    const InlineTextRules &rules;
    std::string &out;
    // Targets of the links open around the current token, for LinkTargets::AfterLabel.
    std::vector<std::string_view> open_links;

    void write(std::span<const Token> children) {
        for (const Token &token : children) {
            write_token(token);
        }
    }

    void write_token(const Token &token) {
        switch (token.kind) {
        case TokenKind::Text:
        case TokenKind::CodeInline:
        case TokenKind::MathInline:
            out.append(token.content);
            break;
        case TokenKind::Softbreak:
        case TokenKind::Hardbreak:
            out.push_back('\n');
            break;
        case TokenKind::HtmlInline:
            if (rules.html == InlineHtml::Keep) {
                out.append(token.content);
            }
            break;
        case TokenKind::Image:
            if (rules.images == ImageText::LabelSource) {
                out.append(token.content);
            } else if (rules.images == ImageText::LabelText) {
                // Recurses with the same writer, so a link in the label shares the open_links
                // stack.
                write(token.children);
            }
            break;
        case TokenKind::LinkOpen:
            open_link(token);
            break;
        case TokenKind::LinkClose:
            close_link();
            break;
        default:
            break;
        }
    }

    void open_link(const Token &link) {
        if (rules.links == LinkTargets::BeforeLabel) {
            out.append(" (");
            out.append(href_of(link));
            out.append(") ");
        } else if (rules.links == LinkTargets::AfterLabel) {
            open_links.push_back(href_of(link));
        }
    }

    void close_link() {
        // A close with no matching open, or under the other link rules, writes nothing.
        if (rules.links != LinkTargets::AfterLabel || open_links.empty()) {
            return;
        }
        if (!open_links.back().empty()) {
            out.append(" (");
            out.append(open_links.back());
            out.push_back(')');
        }
        open_links.pop_back();
    }
};

} // namespace

void append_inline_text(std::span<const Token> children, std::string &out,
                        const InlineTextRules &rules) {
    // A fresh writer per call, with an empty stack; the views it holds into the tokens' attributes
    // are used only while the call runs.
    InlineTextWriter{rules, out, {}}.write(children);
}

std::string inline_text(std::span<const Token> children, const InlineTextRules &rules) {
    std::string out;
    append_inline_text(children, out, rules);
    return out;
}

} // namespace quorvello::text
