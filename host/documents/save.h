#pragma once

#include "host/documents/session.h"
#include "platform/dialogs.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace quorvello::documents {

/// Whether a save may reuse the session's file or always asks for a target.
enum class SaveMode { Save, SaveAs };

/// The save dialog's request: filter "Markdown" (md), default name "Untitled.md".
platform::DialogRequest save_dialog_request();

/// Where a chosen path really points: its canonical form when it exists, otherwise the
/// canonical form of its folder joined with its file name. No file name -> "Choose a file name.".
std::expected<std::filesystem::path, std::string>
canonical_target(const std::filesystem::path &chosen);

/// Saves `text` as the session's document. Call it with the session's lock held for the
/// whole call (the save dialog included). In order: the dialog (save_as or no path; cancel ->
/// nullopt, nothing changed), CR LF preserved when the disk bytes use it (the session text
/// becomes these bytes even if a later step fails), the 10 MiB limit, the canonical target,
/// the external-change guard (when saving over the session's own file, it must still hold the
/// disk bytes), refusal of a symbolic link, then an atomic replace through a temporary file.
/// On success the session holds the new path and disk bytes and the reply has dirty false.
std::expected<std::optional<nlohmann::json>, std::string>
save_document(Session &session, std::string_view text, SaveMode mode, platform::Dialogs &dialogs);

} // namespace quorvello::documents
