#include "engine/import/html_import.h"

namespace quorvello::imports {

std::expected<std::string, jobs::Error> html_to_markdown(std::string_view html) {
    auto converted = convert_html(html, HtmlMode::import);
    if (!converted) {
        return std::unexpected(std::move(converted.error()));
    }
    return std::move(converted->value_or(std::string()));
}

} // namespace quorvello::imports
