#pragma once

#include "engine/render/writer_images.h"
#include "host/channel/command.h"
#include "host/commands/conversion_settings.h"
#include "host/images/relative_images.h"
#include "host/state/host_state.h"
#include "platform/dialogs.h"

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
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
    /// Sends a host event with its payload to the page. Safe to call from any thread at any
    /// time (the app hands it to the main loop; once the page is gone nothing happens); empty
    /// when there is no page.
    std::function<void(std::string_view event, const nlohmann::json &payload)> emit_event = {};
    /// How conversion jobs run: their time limits and the test export delay.
    ConversionSettings conversions = {};
    /// Closes the window as close_app does and then starts the program again with its
    /// original arguments; empty where the program cannot restart itself.
    std::function<void()> restart_app = {};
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

/// `read_writer_images` as the engine's picture reader, shared by the preview and the export:
/// a failure of the request (or an exception) is one sentence. `state` must outlive it.
[[nodiscard]] render::WriterImageReader writer_image_reader(HostState &state);

/// The whole text a call sends: its `text` alone, or, when the call names `unchanged_start` and
/// `unchanged_end`, `text` between that many first and last bytes of the kept preview text
/// `base`. Nothing when `base` is gone or the ends do not fit it: the page then sends the whole
/// text.
[[nodiscard]] std::optional<std::string> sent_text(const PreviewLists::List &base,
                                                   const channel::Arguments &arguments,
                                                   std::string_view text);

/// `convert_html` {"html": string, "mode": "paste" | "import"}: the Markdown, or null when a
/// paste should insert plain text instead; import mode is the HTML file import.
std::vector<channel::Command> paste_commands(CommandContext &context);

/// `export_document`, `open_export_file`, `open_export_folder`, `pick_output_directory`,
/// `write_conversion_output`, `pick_conversion_sources`, `pick_import_source`.
std::vector<channel::Command> output_commands(CommandContext &context);

/// Conversion jobs: `export_source`, `import_source` (jobs, cancelled by `cancel_conversion`,
/// progress as the `conversion-progress` event), `export_preflight`, `cancel_conversion`,
/// `export_formats`.
std::vector<channel::Command> conversion_commands(CommandContext &context);

/// Application updates: `updater_check`, `updater_download` (a job, progress as the
/// `update-download-progress` event), `updater_install`, `updater_send_event`, `restart_app`.
std::vector<channel::Command> update_commands(CommandContext &context);
/// The export dialog's PDF preview: `pdf_preview_open`, `pdf_preview_page`,
/// `pdf_preview_close` and the `pdf_review` job.
std::vector<channel::Command> pdf_preview_commands(CommandContext &context);

/// Every command of the channel, in one table.
std::vector<channel::Command> command_table(CommandContext &context);

} // namespace quorvello::host::commands
