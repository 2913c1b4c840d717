#include "engine/export/text_export.h"

#include "engine/jobs/result.h"
#include "engine/markdown/parser.h"
#include "engine/text/block_text.h"

#include <span>
#include <vector>

namespace quorvello::exports {

namespace {

using markdown::Token;
using markdown::TokenKind;

class TextWriter {
public:
    explicit TextWriter(std::string &out) : m_out(out), m_blocks(out) {}

    void block(const Token &token) {
        if (token.kind == TokenKind::Inline) {
            inline_content(token.children);
        } else {
            m_blocks.write(token);
        }
    }

private:
    void inline_content(std::span<const Token> children) {
        for (const Token &child : children) {
            switch (child.kind) {
            case TokenKind::Text:
            case TokenKind::CodeInline:
                m_out += child.content;
                break;
            case TokenKind::Image:
                // The label as written; its inner tokens would only repeat it.
                m_out += child.content;
                break;
            case TokenKind::Softbreak:
            case TokenKind::Hardbreak:
                m_out += '\n';
                break;
            case TokenKind::LinkOpen:
                m_links.push_back(child.attribute("href").value_or(std::string_view{}));
                break;
            case TokenKind::LinkClose:
                close_link();
                break;
            default:
                break;
            }
        }
    }

    void close_link() {
        if (m_links.empty()) {
            return;
        }
        const std::string_view address = m_links.back();
        m_links.pop_back();
        if (!address.empty()) {
            m_out += " (";
            m_out += address;
            m_out += ')';
        }
    }

    std::string &m_out;
    text::BlockTextWriter m_blocks;
    /// The addresses of the links open at this point of the inline content.
    std::vector<std::string_view> m_links;
};

constexpr std::size_t kTokensPerStep = 1024;

} // namespace

std::expected<ExportResult, jobs::Error> write_text(std::string_view text,
                                                    const WriterContext &context) {
    TRY(context.job.check());
    const markdown::Document document = markdown::parse(text, markdown::Options::exporter());
    TRY(context.job.check());
    std::string out;
    out.reserve(text.size());
    TextWriter writer(out);
    std::size_t count = 0;
    for (const Token &token : document.tokens()) {
        if (++count % kTokensPerStep == 0) {
            TRY(context.job.check());
        }
        writer.block(token);
    }
    ExportResult result;
    result.bytes.assign(out.begin(), out.end());
    return result;
}

} // namespace quorvello::exports
