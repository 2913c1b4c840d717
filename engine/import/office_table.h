#pragma once

#include "engine/jobs/error.h"

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace quorvello::imports {

/// Largest table either Office import writes.
inline constexpr std::size_t kOfficeTableRows = 1'000;
inline constexpr std::size_t kOfficeTableColumns = 32;
inline constexpr std::string_view kOfficeTableMessage =
    "Tables support up to 1,000 rows and 32 columns.";

/// Cell and text escaping of the Office import: a backslash before each of \ ` * _ [ ] < > #
/// and |, then every run of CR and LF characters becomes one space.
[[nodiscard]] std::string escape_office_text(std::string_view text);

/// A pipe table of `rows` written by the shared table writer (markdown_table.h), cells escaped
/// as escape_office_text does: the first row is the header, padded to the longest row, then a
/// row of "---"; shorter rows get empty cells. Empty when the longest row has no cells. Fails
/// when there are more than 1,000 rows or more than 32 columns.
[[nodiscard]] std::expected<std::string, jobs::Error>
office_table(const std::vector<std::vector<std::string>> &rows);

} // namespace quorvello::imports
