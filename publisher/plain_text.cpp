#include "publisher/plain_text.h"

#include <vector>

#include "engine/markdown/parser.h"
#include "engine/render/budget.h"
#include "engine/text/block_text.h"
#include "engine/text/inline_text.h"
#include "publisher/platform_dialect.h"

namespace quorvello::publisher {
namespace {

using markdown::Token;
using markdown::TokenKind;

/// Appends while counting code points, and refuses once the limit is passed: each append is
/// bounded by the source, so the text never grows far beyond the limit before it stops.
class PlainTextWriter {
public:
    PlainTextWriter() = default;
    // The block writer appends to this object's own text.
    PlainTextWriter(const PlainTextWriter &) = delete;
    PlainTextWriter &operator=(const PlainTextWriter &) = delete;

    [[nodiscard]] bool write_blocks(std::span<const Token> tokens) {
        for (const Token &token : tokens) {
            write_block(token);
            if (!counted()) {
                return false;
            }
        }
        return true;
    }

    [[nodiscard]] std::string take() { return std::move(m_out); }

private:
    void write_block(const Token &token) {
        if (token.kind == TokenKind::Inline) {
            write_inline(token.children);
        } else {
            m_blocks.write(token);
        }
    }

    // Links are followed token by token so that the limit is checked between them.
    void write_inline(std::span<const Token> children) {
        for (const Token &token : children) {
            switch (token.kind) {
            case TokenKind::LinkOpen:
                m_links.push_back(token.attribute("href").value_or(""));
                break;
            case TokenKind::LinkClose:
                if (!m_links.empty()) {
                    m_out.append(" (");
                    m_out.append(m_links.back());
                    m_out.push_back(')');
                    m_links.pop_back();
                }
                break;
            default:
                text::append_inline_text(std::span<const Token>(&token, 1), m_out);
                break;
            }
            if (!counted()) {
                return;
            }
        }
    }

    /// Counts the code points appended since the last call; false once over the limit.
    [[nodiscard]] bool counted() {
        for (; m_counted_bytes < m_out.size(); ++m_counted_bytes) {
            const auto byte = static_cast<unsigned char>(m_out[m_counted_bytes]);
            if ((byte & 0xC0U) != 0x80U) {
                m_code_points += 1;
            }
        }
        return m_code_points <= kMaxPlainTextCodePoints;
    }

    std::string m_out;
    text::BlockTextWriter m_blocks{m_out};
    std::vector<std::string_view> m_links;
    std::size_t m_counted_bytes = 0;
    std::size_t m_code_points = 0;
};

} // namespace

std::expected<std::string, std::string> plain_text_of_markdown(std::string_view markdown) {
    if (auto budget = render::check_document_budget(markdown); !budget) {
        return std::unexpected(budget.error().message);
    }
    const markdown::Document document = markdown::parse(markdown, platform_markdown_options());
    PlainTextWriter writer;
    if (!writer.write_blocks(document.tokens())) {
        return std::unexpected(std::string(kPlainTextTooLong));
    }
    return writer.take();
}

} // namespace quorvello::publisher
