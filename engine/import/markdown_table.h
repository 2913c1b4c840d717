#pragma once

#include "engine/jobs/error.h"

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace quorvello::imports {

inline constexpr std::string_view kTableNeedsHeaderMessage =
    "A table needs a header and at least one column.";

/// One cell as pipe-table text: each line break (CR LF, CR or LF) becomes "<br>" and each "|"
/// becomes "\|", so the cell stays on its row and in its column. Nothing else is escaped.
[[nodiscard]] std::string markdown_table_cell(std::string_view text);

/// The separator entry of one column: `alignment` itself when it is a colon, three or more
/// hyphens and a colon, each colon optional (":---", "---:", ":----:"), else "---".
[[nodiscard]] std::string_view markdown_table_alignment(std::string_view alignment);

/// The one pipe-table writer of paste, the table editor and the HTML conversion: the header
/// row, the separator row, then the body rows, each "| " + cells joined by " | " + " |",
/// joined with LF and with no final line break. The header fixes the column count: shorter
/// rows get empty cells, cells past it are left out, a column without an `align` entry gets
/// "---". Fails with "A table needs a header and at least one column." when the header has
/// no cell.
[[nodiscard]] std::expected<std::string, jobs::Error>
markdown_table(const std::vector<std::string> &header,
               const std::vector<std::vector<std::string>> &rows,
               const std::vector<std::string> &align);

} // namespace quorvello::imports
