#pragma once

#include "engine/import/html_markdown.h"
#include "engine/jobs/error.h"

#include <expected>
#include <string>
#include <string_view>

namespace quorvello::imports {

/// The HTML import: the HTML-to-Markdown conversion in import mode, where no result is the
/// empty text. More than 20,000 nodes or a node deeper than 100 levels fails with "This HTML
/// document is too complex to import.". The caller enforces the import's size limit.
[[nodiscard]] std::expected<std::string, jobs::Error> html_to_markdown(std::string_view html);

} // namespace quorvello::imports
