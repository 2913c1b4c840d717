#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorvello::exports {

/// One worksheet of an exported workbook, before names are cleaned.
struct Worksheet {
    std::string name;
    std::vector<std::vector<std::string>> rows;
};

/// The workbook model of Markdown `text` (exporters' dialect, no math): every pipe table
/// becomes a sheet named after the latest heading before it; headings, paragraphs, list
/// items and code go, one cell per row under "Text", to a last sheet "Document notes" (or,
/// without tables, to the only sheet, named after the last heading or "Sheet").
[[nodiscard]] std::vector<Worksheet> workbook_model(std::string_view text);

} // namespace quorvello::exports
