/*
 * Declares the document commands of the channel: new, open, save, reload and the changed check.
 * Each one works on the shared session through with_session, which passes on the action's own
 * answer and turns only a lock failure into one fixed sentence. Open is the command that shows its
 * dialog and reads the file before taking the lock, and installs the result afterwards. Save keeps
 * the lock for its whole run. A dialog that yields no document answers null.
 */
#include "host/commands/command_context.h"
#include "host/documents/commands.h"
#include "host/documents/opened_document.h"
#include "host/documents/save.h"

#include "engine/jobs/result.h"

namespace quorvello::host::commands {
namespace {

// Sent whenever the session lock reports failure, whatever the action was.
constexpr const char *kPoisonedSession = "poisoned lock: another task failed inside";

using channel::CommandResult;

/// Runs `action` on the locked session; a broken lock answers the lock failure text.
template <typename Action> CommandResult with_session(HostState &state, Action &&action) {
    // The action's own CommandResult, including its errors, is passed through unchanged; only the
    // lock failure is replaced.
    auto result = state.session.with(std::forward<Action>(action));
    if (!result) {
        return std::unexpected(kPoisonedSession);
    }
    return std::move(*result);
}

} // namespace

std::vector<channel::Command> document_commands(CommandContext &context) {
    using channel::ArgumentType;
    using channel::Runs;
    HostState &state = context.state;
    platform::Dialogs &dialogs = context.dialogs;
    return {
        {.name = "new_document",
         .runs = Runs::Direct,
         .arguments = {},
         .result = "null",
         .run =
             [&state](const channel::Arguments &) {
                 // Resets the session under the lock and answers null.
                 return with_session(state, [](documents::Session &session) -> CommandResult {
                     documents::new_document(session);
                     return nullptr;
                 });
             }},
        {.name = "open_document",
         .runs = Runs::Blocking,
         .arguments = {},
         .result = "OpenedDocument | null",
         // The dialog and the read happen without the lock; only the install takes it.
         .run = [&state, &dialogs](const channel::Arguments &) -> CommandResult {
             // TRY passes dialog or read errors on. An empty answer means nothing was opened, and
             // the session is left as it was.
             auto opened = TRY(documents::open_document(dialogs));
             if (!opened) {
                 return nullptr;
             }
             // The reply is built before the session takes the opened document by move.
             nlohmann::json reply = documents::opened_document(*opened);
             return with_session(state, [&](documents::Session &session) -> CommandResult {
                 session = std::move(*opened);
                 return reply;
             });
         }},
        {.name = "save_document",
         .runs = Runs::Blocking,
         .arguments = {{"text", ArgumentType::String}, {"saveAs", ArgumentType::Boolean}},
         .result = "OpenedDocument | null",
         // The lock is held across the dialog and the write.
         .run =
             [&state, &dialogs](const channel::Arguments &arguments) {
                 const auto mode = arguments.boolean("saveAs") ? documents::SaveMode::SaveAs
                                                               : documents::SaveMode::Save;
                 // Because the lock is held, other session commands wait until the dialog and the
                 // write are finished.
                 return with_session(state, [&](documents::Session &session) -> CommandResult {
                     auto saved = TRY(documents::save_document(session, arguments.string("text"),
                                                               mode, dialogs));
                     // An empty save answer, such as from a cancelled dialog, becomes null.
                     return saved.value_or(nullptr);
                 });
             }},
        {.name = "reload_document",
         .runs = Runs::Blocking,
         .arguments = {},
         .result = "OpenedDocument",
         .run =
             [&state](const channel::Arguments &) {
                 return with_session(state, [](documents::Session &session) -> CommandResult {
                     // Reload works on the locked session, and its errors pass through
                     // with_session unchanged.
                     return documents::reload_document(session);
                 });
             }},
        {.name = "document_changed",
         .runs = Runs::Blocking,
         .arguments = {},
         .result = "boolean",
         .run =
             [&state](const channel::Arguments &) {
                 return with_session(state, [](documents::Session &session) -> CommandResult {
                     return documents::document_changed(session);
                 });
             }},
    };
}

} // namespace quorvello::host::commands
