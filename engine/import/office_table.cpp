/*
 * Builds Markdown pipe tables and escaped text for the Office import: both escapers share
 * escape_with, and office_table escapes each cell, checks the size limits and hands header and
 * body rows to markdown_table.
 */
#include "engine/import/office_table.h"

#include "engine/import/markdown_table.h"

#include <algorithm>

namespace quorvello::imports {

namespace {

// One pass: a run of CR and LF bytes collapses to a single space, and any byte listed in special
// gets a backslash first; "a\r\n\r\nb*" becomes "a b\*".
std::string escape_with(std::string_view text, std::string_view special) {
    std::string escaped;
    escaped.reserve(text.size() + 8);
    bool in_break = false;
    for (const char c : text) {
        if (c == '\r' || c == '\n') {
            if (!in_break) {
                escaped += ' ';
            }
            in_break = true;
            continue;
        }
        in_break = false;
        if (special.find(c) != std::string_view::npos) {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

// The shared table writer escapes "|" itself, so a cell gets every escape but that one.
std::string office_cell(std::string_view text) {
    return escape_with(text, "\\`*_[]<>#");
}

} // namespace

std::string escape_office_text(std::string_view text) {
    return escape_with(text, "\\`*_[]<>#|");
}

std::expected<std::string, jobs::Error>
office_table(const std::vector<std::vector<std::string>> &rows) {
    std::size_t width = 0;
    for (const auto &row : rows) {
        width = std::max(width, row.size());
    }
    // Limits are checked before any escaping, so an oversized sheet fails without building cells.
    if (rows.size() > kOfficeTableRows || width > kOfficeTableColumns) {
        return std::unexpected(jobs::Error::failure(std::string(kOfficeTableMessage)));
    }
    // Zero width also covers rows that are all empty; past this point rows is non-empty, so
    // rows.size() - 1 cannot wrap.
    if (width == 0) {
        return std::string();
    }
    // Office rows are ragged: the header is padded to the widest row so no cell is left out.
    std::vector<std::string> header(width);
    std::vector<std::vector<std::string>> body;
    body.reserve(rows.size() - 1);
    for (std::size_t index = 0; index < rows.size(); ++index) {
        std::vector<std::string> cells;
        cells.reserve(rows[index].size());
        for (const std::string &cell : rows[index]) {
            cells.push_back(office_cell(cell));
        }
        if (index == 0) {
            // The first row is never wider than header, so the move fills its leading cells and
            // leaves the rest empty; rows [["A"], ["1", "2"]] give the header "A" and "".
            std::move(cells.begin(), cells.end(), header.begin());
        } else {
            body.push_back(std::move(cells));
        }
    }
    return markdown_table(header, body, {});
}

} // namespace quorvello::imports
