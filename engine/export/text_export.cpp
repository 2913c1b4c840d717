#include "engine/export/text_export.h"

#include "engine/jobs/result.h"
#include "engine/markdown/parser.h"

#include <span>
#include <vector>

namespace quorvello::exports {

namespace {

using markdown::Token;
using markdown::TokenKind;

constexpr std::string_view kBullet = "\xE2\x80\xA2 ";

struct OpenList {
    bool ordered = false;
    std::int64_t next = 1;
};

class TextWriter {
public:
    explicit TextWriter(std::string &out) : m_out(out) {}

    void block(const Token &token) {
        switch (token.kind) {
        case TokenKind::Inline:
            inline_content(token.children);
            break;
        case TokenKind::CodeBlock:
        case TokenKind::Fence:
            m_out += token.content;
            break;
        case TokenKind::ParagraphClose:
        case TokenKind::HeadingClose:
        case TokenKind::TrClose:
            m_out += '\n';
            break;
        case TokenKind::ThClose:
        case TokenKind::TdClose:
            m_out += '\t';
            break;
        case TokenKind::BulletListOpen:
            m_lists.push_back(OpenList{false, 1});
            break;
        case TokenKind::OrderedListOpen:
            m_lists.push_back(OpenList{true, token.number});
            break;
        case TokenKind::BulletListClose:
        case TokenKind::OrderedListClose:
            if (!m_lists.empty()) {
                m_lists.pop_back();
            }
            break;
        case TokenKind::ListItemOpen:
            list_item();
            break;
        default:
            break;
        }
    }

private:
    void list_item() {
        if (m_lists.empty()) {
            return;
        }
        m_out.append(2 * (m_lists.size() - 1), ' ');
        OpenList &list = m_lists.back();
        if (list.ordered) {
            m_out += std::to_string(list.next++);
            m_out += ". ";
        } else {
            m_out += kBullet;
        }
    }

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
    std::vector<OpenList> m_lists;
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
