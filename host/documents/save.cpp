/*
 * Saves the session's text to a file the session already has or one the user picks. save_document
 * drives the steps in order: choose_target decides where, bytes_for_save shapes the bytes, and
 * canonical_target resolves the real path. guard_external_change and refuse_symlink may then
 * refuse, and platform::replace_file writes. The Session is the only shared state. Its text is set
 * before the checks, while its path and disk bytes change only once the file holds the new bytes.
 */
#include "host/documents/save.h"

#include "engine/jobs/result.h"
#include "host/documents/line_endings.h"
#include "host/documents/load.h"
#include "host/documents/messages.h"
#include "host/documents/opened_document.h"
#include "platform/files/system_error.h"
#include "platform/files/write_file.h"

namespace quorvello::documents {
namespace {

namespace fs = std::filesystem;

using platform::system_sentence;

// Nullopt when the dialog was cancelled.
std::expected<std::optional<fs::path>, std::string>
choose_target(const Session &session, SaveMode mode, platform::Dialogs &dialogs) {
    // Only Save with a known path skips the dialog; Save As, and Save of an untitled draft, always
    // ask.
    if (mode == SaveMode::Save && session.path) {
        return *session.path;
    }
    auto choice = TRY(dialogs.show(save_dialog_request()));
    // A null answer and an empty list of paths both count as a cancel; when several paths come
    // back, the first is used.
    if (!choice || choice->empty()) {
        return std::optional<fs::path>{};
    }
    return choice->front();
}

// Saving over the session's own file is only allowed while it still holds the bytes last
// read or written; otherwise another program's changes would be lost.
std::expected<void, std::string> guard_external_change(const Session &session,
                                                       const fs::path &target) {
    // Both sides are canonical paths, so a link or a "sub/.." spelling of the session's own file
    // is still guarded; any other target is not read here.
    if (!session.path || *session.path != target) {
        return {};
    }
    // A read failure, such as the file having been deleted, ends the save with that error instead
    // of recreating the file.
    auto on_disk = TRY(read_document_bytes(target));
    if (on_disk != session.disk_bytes) {
        return std::unexpected(kChangedOutsideMessage);
    }
    return {};
}

std::expected<void, std::string> refuse_symlink(const fs::path &chosen) {
    std::error_code error;
    // symlink_status looks at the link itself, so a dangling link is refused too; a missing path
    // reports not-found, which is let through as a new file.
    const fs::file_status status = fs::symlink_status(chosen, error);
    if (error && error != std::errc::no_such_file_or_directory) {
        return std::unexpected(system_sentence(error));
    }
    if (fs::is_symlink(status)) {
        return std::unexpected(kSymlinkMessage);
    }
    return {};
}

} // namespace

platform::DialogRequest save_dialog_request() {
    return platform::DialogRequest{platform::DialogKind::Save,
                                   "Save document",
                                   {platform::FileFilter{"Markdown", {"md"}}},
                                   kUntitledName};
}

// fs::exists follows links, so a dangling link reads as absent and only its folder gets resolved;
// refuse_symlink turns it down later.
std::expected<fs::path, std::string> canonical_target(const fs::path &chosen) {
    if (chosen.filename().empty()) {
        return std::unexpected(kNoFileNameMessage);
    }
    std::error_code error;
    const bool exists = fs::exists(chosen, error);
    if (error) {
        return std::unexpected(system_sentence(error));
    }
    if (exists) {
        fs::path canonical = fs::canonical(chosen, error);
        if (error) {
            return std::unexpected(system_sentence(error));
        }
        return canonical;
    }
    // For a new file only the folder must exist: "absent/x.md" fails here with the system's
    // not-found sentence, and a bare "relative.md" resolves against the current folder through
    // ".".
    fs::path folder = fs::canonical(platform::folder_of(chosen), error);
    if (error) {
        return std::unexpected(system_sentence(error));
    }
    return folder / chosen.filename();
}

std::expected<std::optional<nlohmann::json>, std::string>
save_document(Session &session, std::string_view text, SaveMode mode, platform::Dialogs &dialogs) {
    auto chosen = TRY(choose_target(session, mode, dialogs));
    if (!chosen) {
        return std::optional<nlohmann::json>{};
    }
    const fs::path &path = *chosen;

    // The text is replaced before the size check, so even a refused save leaves the converted
    // bytes in the session. For example, 6 MiB of LF line breaks saved into a CRLF file become 12
    // MiB and fail just below.
    session.text = bytes_for_save(text, session.disk_bytes);
    if (session.text.size() > kMaxDocumentBytes) {
        return std::unexpected(kTooLargeMessage);
    }
    auto target = TRY(canonical_target(path));
    // The guard works on the canonical target, while the symlink check uses the path as chosen,
    // since canonicalising would already have followed the link.
    TRY(guard_external_change(session, target));
    TRY(refuse_symlink(path));
    // A new file gets 0666 less the umask; a replaced one keeps its rwx bits.
    const platform::WriteOptions options{
        .permissions = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                       fs::perms::group_write | fs::perms::others_read | fs::perms::others_write,
        .existing = platform::ExistingPermissions::Keep};
    const auto replaced = platform::replace_file(path, session.text, options);
    // An error whose file_in_place is true means the new bytes already reached the file, so it is
    // reported only after the session is updated; every other failure returns with path and disk
    // bytes untouched.
    if (!replaced && !replaced.error().file_in_place()) {
        return std::unexpected(system_sentence(replaced.error().error_number));
    }
    // The file now holds these bytes, so the session follows it even if only the folder sync
    // failed; otherwise the next save would wrongly see an outside change.
    session.path = std::move(target);
    session.disk_bytes = session.text;
    if (!replaced) {
        return std::unexpected(system_sentence(replaced.error().error_number));
    }
    // The reply is built from the updated session, whose text now equals its disk bytes.
    return std::optional<nlohmann::json>{opened_document(session)};
}

} // namespace quorvello::documents
