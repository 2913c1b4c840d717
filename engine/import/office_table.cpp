#include "engine/import/office_table.h"

#include <algorithm>

namespace quorvello::imports {

std::string escape_office_text(std::string_view text) {
    static constexpr std::string_view kSpecial = "\\`*_[]<>#|";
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
        if (kSpecial.find(c) != std::string_view::npos) {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

namespace {

void append_row(std::string &out, const std::vector<std::string> &cells, std::size_t width) {
    out += "| ";
    for (std::size_t column = 0; column < width; ++column) {
        if (column > 0) {
            out += " | ";
        }
        if (column < cells.size()) {
            out += escape_office_text(cells[column]);
        }
    }
    out += " |";
}

} // namespace

std::expected<std::string, jobs::Error>
office_table(const std::vector<std::vector<std::string>> &rows) {
    std::size_t width = 0;
    for (const auto &row : rows) {
        width = std::max(width, row.size());
    }
    if (rows.size() > kOfficeTableRows || width > kOfficeTableColumns) {
        return std::unexpected(jobs::Error::failure(std::string(kOfficeTableMessage)));
    }
    std::string table;
    if (width == 0) {
        return table;
    }
    for (std::size_t index = 0; index < rows.size(); ++index) {
        if (index > 0) {
            table += '\n';
        }
        append_row(table, rows[index], width);
        if (index == 0) {
            table += '\n';
            append_row(table, std::vector<std::string>(width, "---"), width);
        }
    }
    return table;
}

} // namespace quorvello::imports
