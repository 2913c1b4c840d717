#pragma once

#include "host/channel/command.h"
#include "host/images/relative_images.h"
#include "host/state/host_state.h"
#include "platform/dialogs.h"

#include <expected>
#include <functional>
#include <string>
#include <vector>

namespace quorvello::host::commands {

struct PreviewTypesetter;

/// What the commands may reach: the shared state, the dialogs, and the app's own exit.
struct CommandContext {
    HostState &state;
    platform::Dialogs &dialogs;
    std::function<void()> close_app;
    /// The preview's typesetter; without it, preview equations show their review notice.
    PreviewTypesetter *preview_typesetter = nullptr;
};

/// `close_app`.
std::vector<channel::Command> app_commands(CommandContext &context);
/// `new_document`, `open_document`, `save_document`, `reload_document`, `document_changed`.
std::vector<channel::Command> document_commands(CommandContext &context);
/// `pending_open`, `resolve_open`.
std::vector<channel::Command> open_request_commands(CommandContext &context);

/// `publisher_request`, `publisher_open_editor`.
std::vector<channel::Command> publisher_commands(CommandContext &context);

/// `read_writer_images`, `pick_writer_image`, `open_document_link`.
std::vector<channel::Command> writer_image_commands(CommandContext &context);
/// `render_preview`.
std::vector<channel::Command> preview_commands(CommandContext &context);

/// The pictures next to the open document for `sources` (at most 16): the session is locked
/// only to copy its path. Errors: "Preview supports up to 16 relative images.", "The document
/// is busy.".
[[nodiscard]] std::expected<std::vector<images::ImageAnswer>, std::string>
read_writer_images(HostState &state, const std::vector<std::string> &sources);

/// `convert_html` {"html": string, "mode": "paste" | "import"}: the Markdown, or null when a
/// paste should insert plain text instead; import mode is the HTML file import.
std::vector<channel::Command> paste_commands(CommandContext &context);

/// `export_document`, `open_export_file`, `open_export_folder`, `pick_output_directory`,
/// `write_conversion_output`, `pick_conversion_sources`, `pick_import_source`.
std::vector<channel::Command> output_commands(CommandContext &context);

/// Every command of the channel, in one table.
std::vector<channel::Command> command_table(CommandContext &context);

} // namespace quorvello::host::commands
