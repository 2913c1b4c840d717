/*
 * Runs the shared HTML conversion in import mode and turns its no-result case into empty Markdown.
 */
#include "engine/import/html_import.h"

#include "engine/jobs/result.h"

namespace quorvello::imports {

std::expected<std::string, jobs::Error> html_to_markdown(std::string_view html) {
    auto converted = TRY(convert_html(html, HtmlMode::Import));
    return std::move(converted).value_or(std::string());
}

} // namespace quorvello::imports
