/*
 * Builds the workbook model by walking the parsed tokens once with WorkbookWalk. It tracks whether
 * a heading is open and which table and row are open. Inline text inside a table row becomes a
 * cell. Other inline text and code blocks become notes, and heading text also renames the sheet.
 * Each closed table is pushed as a sheet under the heading seen last. After the walk, the notes
 * become a last sheet headed "Text", named "Document notes" when tables exist or after the last
 * heading otherwise.
 */
#include "engine/export/xlsx_workbook.h"

#include "engine/markdown/parser.h"
#include "engine/text/inline_text.h"

#include <optional>
#include <span>

namespace quorvello::exports {
namespace {

using markdown::Token;
using markdown::TokenKind;

// A cell keeps its words only; a note also names each link's target before its label.
constexpr text::InlineTextRules kCellText{.images = text::ImageText::Omitted};
constexpr text::InlineTextRules kNoteText{.links = text::LinkTargets::BeforeLabel,
                                          .images = text::ImageText::LabelSource};

/// The walk's state: the latest heading, the open table and row, and the notes.
struct WorkbookWalk {
    // Updated by every heading and never reset, so consecutive tables after one heading share its
    // name and a table before any heading is named "Sheet".
    std::string sheet_name = "Sheet";
    // Set only between TableOpen and TableClose; `row` is likewise set only between TrOpen and
    // TrClose.
    std::optional<std::vector<std::vector<std::string>>> table;
    std::optional<std::vector<std::string>> row;
    std::vector<std::vector<std::string>> notes;
    std::vector<Worksheet> sheets;
    bool in_heading = false;
    // Stays true once any table opens, which decides both the name of the notes sheet and whether
    // it is written.
    bool saw_table = false;

    void visit(const Token &token) {
        switch (token.kind) {
        case TokenKind::HeadingOpen:
            in_heading = true;
            break;
        case TokenKind::HeadingClose:
            in_heading = false;
            break;
        case TokenKind::TableOpen:
            table.emplace();
            saw_table = true;
            break;
        case TokenKind::TrOpen:
            row.emplace();
            break;
        case TokenKind::TrClose:
            // A row completes only inside an open table. A row outside a table is dropped.
            if (table && row) {
                table->push_back(std::move(*row));
            }
            row.reset();
            break;
        case TokenKind::TableClose:
            // value_or keeps a TableClose without an open table from throwing; such a close yields
            // a sheet with no rows.
            sheets.push_back({sheet_name, std::move(table).value_or(decltype(Worksheet::rows){})});
            table.reset();
            break;
        case TokenKind::Inline:
            visit_inline(token);
            break;
        case TokenKind::Fence:
        case TokenKind::CodeBlock:
            // Code keeps its content as written, final newline included, so "```\ncode\n```" gives
            // the note "code\n".
            notes.push_back({std::string(token.content)});
            break;
        default:
            break;
        }
    }

    void visit_inline(const Token &token) {
        // Header and body cells are both treated this way, so a table's first row is its header.
        // Images are left out of cell text.
        if (table && row) {
            row->push_back(text::inline_text(token.children, kCellText));
            return;
        }
        // A heading renames the sheet and still falls through to become a note. An empty heading
        // resets the name to "Sheet".
        if (in_heading) {
            const auto name = text::inline_text(token.children);
            sheet_name = name.empty() ? "Sheet" : name;
        }
        notes.push_back({text::inline_text(token.children, kNoteText)});
    }
};

} // namespace

std::vector<Worksheet> workbook_model(std::string_view text) {
    const auto document = markdown::parse(text, markdown::Options::exporter());
    WorkbookWalk walk;
    for (const auto &token : document.tokens()) {
        walk.visit(token);
    }
    // Writes the notes sheet when there are notes, or when there were no tables at all. An empty
    // document therefore gives one sheet "Sheet" holding only the "Text" row, while tables with no
    // other content give no notes sheet.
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
