/*
 * Implements the document session operations behind the host's commands: new, open, reload and
 * change detection. open_document returns a loaded Session without touching any session, while
 * reload_document assigns the session only after the load succeeds. document_changed reads the
 * file again and compares it byte for byte with the bytes kept at load.
 */
#include "host/documents/commands.h"

#include "engine/jobs/result.h"
#include "host/documents/load.h"
#include "host/documents/messages.h"
#include "host/documents/opened_document.h"

namespace quorvello::documents {

platform::DialogRequest open_dialog_request() {
    return platform::DialogRequest{
        platform::DialogKind::Open,
        "Open document",
        {platform::FileFilter{"Markdown", {"md", "markdown", "mdown", "txt"}}},
        {}};
}

void new_document(Session &session) {
    session = Session{};
}

std::expected<std::optional<Session>, std::string> open_document(platform::Dialogs &dialogs) {
    auto choice = TRY(dialogs.show(open_dialog_request()));
    // A cancelled dialog or an empty choice gives an empty optional; only the first chosen file is
    // loaded.
    if (!choice || choice->empty()) {
        return std::optional<Session>{};
    }
    auto loaded = TRY(load_document(choice->front()));
    return std::optional<Session>{std::move(loaded)};
}

std::expected<nlohmann::json, std::string> reload_document(Session &session) {
    if (!session.path) {
        return std::unexpected(kReloadDraftMessage);
    }
    auto loaded = TRY(load_document(*session.path));
    // Reached only after TRY has passed, so a failed load leaves the session as it was.
    session = std::move(loaded);
    return opened_document(session);
}

bool document_changed(const Session &session) {
    if (!session.path) {
        return false;
    }
    auto on_disk = read_document_bytes(*session.path);
    // A read failure counts as a change.
    return !on_disk || *on_disk != session.disk_bytes;
}

} // namespace quorvello::documents
