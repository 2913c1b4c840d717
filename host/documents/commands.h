#pragma once

#include "host/documents/session.h"
#include "platform/dialogs.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <optional>
#include <string>

namespace quorvello::documents {

/// The open dialog's request: one file, filter "Markdown" (md, markdown, mdown, txt).
platform::DialogRequest open_dialog_request();

/// Replaces the session by the empty untitled draft.
void new_document(Session &session);

/// Shows the open dialog and loads the chosen file; nullopt when cancelled. Touches no session:
/// the caller installs the result under its lock and replies with opened_document().
std::expected<std::optional<Session>, std::string> open_document(platform::Dialogs &dialogs);

/// Loads the session's file again and replaces the whole session; on failure (or for an
/// untitled draft: "Save this draft before reloading from disk.") the session is unchanged.
std::expected<nlohmann::json, std::string> reload_document(Session &session);

/// Whether the file on disk differs from the session's disk bytes. False for an untitled
/// draft; true when the file cannot be read as a document (missing, too large, not UTF-8 ...).
/// Bytes are compared as they are: a change of line endings or encoding counts.
bool document_changed(const Session &session);

} // namespace quorvello::documents
