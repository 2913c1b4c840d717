/*
 * Flattens block tokens into plain-text layout in the caller's string. Closes of paragraphs,
 * headings and rows add a newline, and cell closes add a tab. Code blocks add their content. List
 * opens push a stack entry that item_marker() reads for indent and numbering, until the matching
 * close pops it.
 */
#include "engine/text/block_text.h"

#include <string_view>

namespace quorvello::text {

using markdown::TokenKind;

void BlockTextWriter::write(const markdown::Token &token) {
    switch (token.kind) {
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
        // A stray list close with nothing open is ignored.
        if (!m_lists.empty()) {
            m_lists.pop_back();
        }
        break;
    case TokenKind::ListItemOpen:
        item_marker();
        break;
    default:
        break;
    }
}

void BlockTextWriter::item_marker() {
    static constexpr std::string_view kBullet = "\xE2\x80\xA2 ";
    if (m_lists.empty()) {
        return;
    }
    // Two spaces for each list below the outermost: an item in a list nested two deep gets two
    // spaces before its marker.
    m_out.append(2 * (m_lists.size() - 1), ' ');
    OpenList &list = m_lists.back();
    if (list.ordered) {
        m_out += std::to_string(list.next++);
        m_out += ". ";
    } else {
        m_out += kBullet;
    }
}

} // namespace quorvello::text
