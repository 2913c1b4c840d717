#include "engine/import/xlsx_import.h"

#include "engine/import/office_import.h"
#include "engine/import/office_relationships.h"
#include "engine/import/office_table.h"
#include "engine/import/office_xml.h"
#include "engine/import/xlsx_number_format.h"
#include "engine/jobs/result.h"
#include "engine/text/white_space.h"

#include <charconv>
#include <map>
#include <optional>
#include <vector>

namespace quorvello::imports {
namespace {

using Rows = std::vector<std::vector<std::string>>;

jobs::Error failure(std::string_view message) {
    return jobs::Error::failure(std::string(message));
}

/// What every sheet of one workbook shares.
struct WorkbookContext {
    DateSystem system = DateSystem::Base1900;
    std::map<std::int64_t, std::string> custom_codes;
    std::vector<std::int64_t> cell_formats;
    std::vector<std::string> shared_strings;
};

std::optional<std::int64_t> whole_number(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

const std::string *find_part(const zip::PartMap &parts, const std::string &name) {
    const auto found = parts.find(name);
    return found == parts.end() ? nullptr : &found->second;
}

std::expected<void, jobs::Error> read_styles(const zip::PartMap &parts, WorkbookContext &context,
                                             const jobs::CancellationToken *token) {
    const auto *text = find_part(parts, "xl/styles.xml");
    if (text == nullptr) {
        return {};
    }
    auto styles = TRY(parse_xml(*text, token));
    for (const auto &format : descendants(*styles, "numFmt")) {
        if (const auto id = whole_number(attribute_value(format, "numFmtId"))) {
            context.custom_codes[*id] = std::string(attribute_value(format, "formatCode"));
        }
    }
    const auto cell_xfs = first_descendant(*styles, "cellXfs");
    for (const auto &xf : children_named(cell_xfs, "xf")) {
        context.cell_formats.push_back(whole_number(attribute_value(xf, "numFmtId")).value_or(0));
    }
    return {};
}

std::expected<void, jobs::Error> read_shared_strings(const zip::PartMap &parts,
                                                     WorkbookContext &context,
                                                     const jobs::CancellationToken *token) {
    const auto *text = find_part(parts, "xl/sharedStrings.xml");
    if (text == nullptr) {
        return {};
    }
    auto strings = TRY(parse_xml(*text, token));
    for (const auto &item : descendants(*strings, "si")) {
        context.shared_strings.push_back(descendant_text(item, "t"));
    }
    return {};
}

NumberFormat cell_format(const pugi::xml_node &cell, const WorkbookContext &context) {
    NumberFormat format;
    const auto style = whole_number(attribute_value(cell, "s")).value_or(0);
    if (style >= 0 && static_cast<std::size_t>(style) < context.cell_formats.size()) {
        format.id = context.cell_formats[static_cast<std::size_t>(style)];
    }
    if (const auto code = context.custom_codes.find(format.id);
        code != context.custom_codes.end()) {
        format.code = code->second;
    }
    return format;
}

std::expected<std::string, jobs::Error> cell_value(const pugi::xml_node &cell,
                                                   const WorkbookContext &context) {
    std::string value = descendant_text(cell, "v");
    // Only text keeps white space: a value made of nothing else is no value.
    if (text::trim_markup_space(value).empty()) {
        value.clear();
    }
    const auto type = attribute_value(cell, "t");
    if (type == "s") {
        const auto index = whole_number(value);
        if (!index || *index < 0 ||
            static_cast<std::size_t>(*index) >= context.shared_strings.size()) {
            return std::unexpected(failure(kOfficeDamagedMessage));
        }
        return context.shared_strings[static_cast<std::size_t>(*index)];
    }
    if (type == "inlineStr") {
        return descendant_text(cell, "t");
    }
    if (type == "b") {
        return std::string(value == "1" ? "TRUE" : "FALSE");
    }
    if (value.empty() && first_descendant(cell, "f")) {
        return std::string("[Formula without cached value]");
    }
    if ((type.empty() || type == "n") && !value.empty()) {
        return format_number(value, cell_format(cell, context), context.system);
    }
    return value;
}

// Column index from a reference such as "AB12", or nothing when it is not letters + digits.
std::optional<std::size_t> reference_column(std::string_view reference) {
    std::size_t at = 0;
    std::size_t column = 0;
    while (at < reference.size() && reference[at] >= 'A' && reference[at] <= 'Z') {
        // Saturate: anything past the limit fails the same way.
        column = std::min<std::size_t>(
            column * 26 + static_cast<std::size_t>(reference[at] - 'A' + 1), 1'000'000);
        ++at;
    }
    if (at == 0 || at == reference.size()) {
        return std::nullopt;
    }
    for (std::size_t digit = at; digit < reference.size(); ++digit) {
        if (reference[digit] < '0' || reference[digit] > '9') {
            return std::nullopt;
        }
    }
    return column - 1;
}

// One walk for the three names: this runs for every cell of every sheet.
bool holds_value(const pugi::xml_node &cell) {
    for (auto node = cell.first_child(); node;) {
        if (node.type() == pugi::node_element) {
            const auto name = local_name(node);
            if (name == "v" || name == "t" || name == "f") {
                return true;
            }
        }
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node && node != cell && !node.next_sibling()) {
            node = node.parent();
        }
        if (!node || node == cell) {
            return false;
        }
        node = node.next_sibling();
    }
    return false;
}

// Shared strings can repeat one long text in many cells, so the output is measured while
// reading instead of after the table is built.
std::expected<void, jobs::Error> count_output(std::string_view value, std::size_t &written) {
    written += escape_office_text(value).size() + 3;
    if (written > kOfficeResultBytes) {
        return std::unexpected(failure(kOfficeResultMessage));
    }
    return {};
}

std::expected<void, jobs::Error> read_row(const pugi::xml_node &row, Rows &rows,
                                          const WorkbookContext &context, std::size_t &written) {
    std::vector<pugi::xml_node> cells;
    for (const auto &cell : children_named(row, "c")) {
        if (holds_value(cell)) {
            cells.push_back(cell);
        }
    }
    if (cells.empty()) {
        return {};
    }
    const auto number_text = attribute_value(row, "r");
    const auto number =
        number_text.empty()
            ? std::optional<std::int64_t>(static_cast<std::int64_t>(rows.size()) + 1)
            : whole_number(number_text);
    if (!number || *number < 1 || *number > static_cast<std::int64_t>(kWorksheetRows)) {
        return std::unexpected(failure(kWorksheetRowsMessage));
    }
    const auto index = static_cast<std::size_t>(*number - 1);
    if (rows.size() <= index) {
        rows.resize(index + 1);
    }
    auto &target = rows[index];
    std::size_t next_free = 0;
    for (const auto &cell : cells) {
        const auto column = reference_column(attribute_value(cell, "r")).value_or(next_free);
        if (column >= kWorksheetColumns) {
            return std::unexpected(failure(kWorksheetColumnsMessage));
        }
        auto value = TRY(cell_value(cell, context));
        if (auto counted = count_output(value, written); !counted) {
            return counted;
        }
        if (target.size() <= column) {
            target.resize(column + 1);
        }
        target[column] = std::move(value);
        next_free = column + 1;
    }
    return {};
}

std::expected<std::string, jobs::Error>
sheet_block(const pugi::xml_node &sheet, const zip::PartMap &parts,
            const Relationships &relationships, const WorkbookContext &context,
            std::size_t &written, const jobs::CancellationToken *token) {
    const auto target = relationships.find(relationship_id(sheet));
    const std::string *text =
        target == relationships.end() ? nullptr : find_part(parts, target->second);
    if (text == nullptr) {
        return std::unexpected(failure(kOfficeDamagedMessage));
    }
    auto worksheet = TRY(parse_xml(*text, token));
    Rows rows;
    for (const auto &row : descendants(*worksheet, "row")) {
        if (token != nullptr) {
            TRY(token->check());
        }
        TRY(read_row(row, rows, context, written));
    }
    const std::string_view name = attribute_value(sheet, "name");
    std::string block = "## " + escape_office_text(name.empty() ? "Sheet" : name);
    auto table = TRY(office_table(rows));
    if (!table.empty()) {
        block += "\n\n" + table;
    }
    return block;
}

} // namespace

std::expected<std::string, jobs::Error> workbook_markdown(const zip::PartMap &parts,
                                                          const jobs::CancellationToken *token) {
    const auto *workbook_text = find_part(parts, "xl/workbook.xml");
    const auto *relationships_text = find_part(parts, "xl/_rels/workbook.xml.rels");
    if (workbook_text == nullptr || relationships_text == nullptr) {
        return std::unexpected(failure(kOfficeDamagedMessage));
    }
    auto workbook = TRY(parse_xml(*workbook_text, token));
    auto relationships = TRY(read_relationships(*relationships_text, "xl", token));
    WorkbookContext context;
    const auto properties = first_descendant(*workbook, "workbookPr");
    const auto date1904 = attribute_value(properties, "date1904");
    if (date1904 == "1" || date1904 == "true") {
        context.system = DateSystem::Base1904;
    }
    const auto sheets = descendants(*workbook, "sheet");
    if (sheets.size() > kWorkbookSheets) {
        return std::unexpected(failure(kWorkbookSheetsMessage));
    }
    TRY(read_styles(parts, context, token));
    TRY(read_shared_strings(parts, context, token));
    std::string markdown;
    std::size_t written = 0;
    for (const auto &sheet : sheets) {
        auto block = TRY(sheet_block(sheet, parts, relationships, context, written, token));
        if (!markdown.empty()) {
            markdown += "\n\n";
        }
        markdown += block;
    }
    return markdown;
}

} // namespace quorvello::imports
