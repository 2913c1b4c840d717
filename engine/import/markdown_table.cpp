/*
 * Writes pipe-table Markdown. markdown_table_cell escapes one cell, markdown_table_alignment
 * validates a separator entry, and markdown_table joins the header, separator and body rows,
 * padding or cutting each row to the header's column count.
 */
#include "engine/import/markdown_table.h"

namespace quorvello::imports {

std::string markdown_table_cell(std::string_view text) {
    std::string cell;
    cell.reserve(text.size() + 8);
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '\r' || c == '\n') {
            cell += "<br>";
            // A CR directly followed by LF is one break, so "a|b", CR LF, "c" becomes "a\|b<br>c".
            if (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n') {
                ++at;
            }
        } else if (c == '|') {
            cell += "\\|";
        } else {
            cell += c;
        }
    }
    return cell;
}

std::string_view markdown_table_alignment(std::string_view alignment) {
    std::string_view hyphens = alignment;
    if (hyphens.starts_with(':')) {
        hyphens.remove_prefix(1);
    }
    if (hyphens.ends_with(':')) {
        hyphens.remove_suffix(1);
    }
    // ":--" leaves "--", which is too short, so it becomes "---"; a lone ":" leaves nothing and
    // also becomes "---". A well-formed entry is returned as a view of the caller's text.
    const bool well_formed =
        hyphens.size() >= 3 && hyphens.find_first_not_of('-') == std::string_view::npos;
    return well_formed ? alignment : "---";
}

namespace {

// With two columns and the single cell "a", this writes "| a |  |".
void append_row(std::string &out, const std::vector<std::string> &cells, std::size_t columns) {
    out += "| ";
    for (std::size_t column = 0; column < columns; ++column) {
        if (column > 0) {
            out += " | ";
        }
        if (column < cells.size()) {
            out += markdown_table_cell(cells[column]);
        }
    }
    out += " |";
}

} // namespace

std::expected<std::string, jobs::Error>
markdown_table(const std::vector<std::string> &header,
               const std::vector<std::vector<std::string>> &rows,
               const std::vector<std::string> &align) {
    if (header.empty()) {
        return std::unexpected(jobs::Error::failure(std::string(kTableNeedsHeaderMessage)));
    }
    const std::size_t columns = header.size();
    std::string table;
    append_row(table, header, columns);
    // The separator row starts on a new line with its own leading "|", then adds " entry |" for
    // each column.
    table += "\n|";
    for (std::size_t column = 0; column < columns; ++column) {
        table += ' ';
        table += column < align.size() ? markdown_table_alignment(align[column]) : "---";
        table += " |";
    }
    for (const auto &row : rows) {
        table += '\n';
        append_row(table, row, columns);
    }
    return table;
}

} // namespace quorvello::imports
