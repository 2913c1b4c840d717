#include "engine/export/xlsx_workbook.h"

#include "engine/markdown/parser.h"

#include <optional>
#include <span>

namespace quorvello::exports {
namespace {

using markdown::Token;
using markdown::TokenKind;

std::string cell_text(std::span<const Token> children) {
    std::string text;
    for (const auto &child : children) {
        if (child.kind == TokenKind::text || child.kind == TokenKind::code_inline) {
            text += child.content;
        } else if (child.kind == TokenKind::softbreak || child.kind == TokenKind::hardbreak) {
            text += '\n';
        }
    }
    return text;
}

std::string note_text(std::span<const Token> children) {
    std::string text;
    for (const auto &child : children) {
        switch (child.kind) {
        case TokenKind::text:
        case TokenKind::code_inline:
        case TokenKind::image:
            text += child.content;
            break;
        case TokenKind::softbreak:
        case TokenKind::hardbreak:
            text += '\n';
            break;
        case TokenKind::link_open:
            text += " (" + std::string(child.attribute("href").value_or("")) + ") ";
            break;
        default:
            break;
        }
    }
    return text;
}

/// The walk's state: the latest heading, the open table and row, and the notes.
struct WorkbookWalk {
    std::string sheet_name = "Sheet";
    std::optional<std::vector<std::vector<std::string>>> table;
    std::optional<std::vector<std::string>> row;
    std::vector<std::vector<std::string>> notes;
    std::vector<Worksheet> sheets;
    bool in_heading = false;
    bool saw_table = false;

    void visit(const Token &token) {
        switch (token.kind) {
        case TokenKind::heading_open:
            in_heading = true;
            break;
        case TokenKind::heading_close:
            in_heading = false;
            break;
        case TokenKind::table_open:
            table.emplace();
            saw_table = true;
            break;
        case TokenKind::tr_open:
            row.emplace();
            break;
        case TokenKind::tr_close:
            if (table && row) {
                table->push_back(std::move(*row));
            }
            row.reset();
            break;
        case TokenKind::table_close:
            sheets.push_back({sheet_name, std::move(table).value_or(decltype(Worksheet::rows){})});
            table.reset();
            break;
        case TokenKind::inline_:
            visit_inline(token);
            break;
        case TokenKind::fence:
        case TokenKind::code_block:
            notes.push_back({std::string(token.content)});
            break;
        default:
            break;
        }
    }

    void visit_inline(const Token &token) {
        if (table && row) {
            row->push_back(cell_text(token.children));
            return;
        }
        if (in_heading) {
            const auto name = markdown::plain_text(token.children);
            sheet_name = name.empty() ? "Sheet" : name;
        }
        notes.push_back({note_text(token.children)});
    }
};

} // namespace

std::vector<Worksheet> workbook_model(std::string_view text) {
    const auto document = markdown::parse(text, markdown::Options::exporter());
    WorkbookWalk walk;
    for (const auto &token : document.tokens()) {
        walk.visit(token);
    }
    if (!walk.notes.empty() || !walk.saw_table) {
        Worksheet notes{walk.saw_table ? "Document notes" : walk.sheet_name, {{"Text"}}};
        for (auto &note : walk.notes) {
            notes.rows.push_back(std::move(note));
        }
        walk.sheets.push_back(std::move(notes));
    }
    return std::move(walk.sheets);
}

} // namespace quorvello::exports
