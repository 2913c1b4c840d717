/*
 * Registers one blocking command, convert_html, which turns HTML into text through one of two
 * engine paths chosen by the mode argument. Paste conversion may legitimately yield no text.
 * Import produces markdown. Engine errors come back as their own message, an unrecognized mode
 * gets kUnknownMode, and kConversionFailed is the command's failure_message.
 */
#include "engine/import/dispatch.h"
#include "engine/import/html_markdown.h"
#include "host/commands/command_context.h"

namespace quorvello::host::commands {
namespace {

constexpr const char *kUnknownMode = "Choose paste or import mode.";
constexpr const char *kConversionFailed = "The HTML could not be converted.";

using channel::CommandResult;

// Paste answers null when the page should paste plain text instead; import is the HTML file
// import itself, with its size and complexity limits.
CommandResult convert_html(const channel::Arguments &arguments) {
    const std::string &html = arguments.string("html");
    const std::string &mode = arguments.string("mode");
    if (mode == "paste") {
        auto converted = imports::convert_html(html, imports::HtmlMode::Paste);
        if (!converted) {
            return std::unexpected(std::move(converted.error().message));
        }
        // The outer expected has already succeeded here, so the inner optional alone decides
        // between the converted string and JSON null.
        return converted->has_value() ? nlohmann::json(std::move(**converted)) : nullptr;
    }
    if (mode == "import") {
        auto markdown = imports::import_markdown(html, "html");
        if (!markdown) {
            return std::unexpected(std::move(markdown.error().message));
        }
        return std::move(*markdown);
    }
    // Any other mode, an empty one included, is refused without reading the HTML.
    return std::unexpected(kUnknownMode);
}

} // namespace

std::vector<channel::Command> paste_commands(CommandContext &) {
    using channel::ArgumentType;
    return {
        {.name = "convert_html",
         .runs = channel::Runs::Blocking,
         .arguments = {{"html", ArgumentType::String}, {"mode", ArgumentType::String}},
         .result = "string | null",
         .run = convert_html,
         .failure_message = kConversionFailed},
    };
}

} // namespace quorvello::host::commands
