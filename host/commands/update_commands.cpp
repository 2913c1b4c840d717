/*
 * Builds the update commands the page calls over the channel: checking for a release, downloading
 * it as a cancellable job with progress events, installing it, posting a statistics event and
 * restarting the program. Every command lambda captures the same Facility, so the first update
 * command to run, whichever it is, reads the settings and builds the Updater. Later commands reuse
 * that Updater or, when the settings failed, the remembered error. Timeouts the page sends pass
 * through requested_timeout, which bounds them per command. A download failure reaches the page as
 * one fixed sentence, with its reason written to stderr.
 */
#include "host/commands/command_context.h"
#include "host/updates/process_restart.h"
#include "host/updates/updater.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>

namespace quorvello::host::commands {
namespace {

using channel::ArgumentType;
using channel::CommandResult;
using channel::Runs;
using namespace std::chrono_literals;

// Name of the event emitted for each download step; its payload carries the job id given by the
// page, beside the step kind and length.
constexpr const char *kDownloadEvent = "update-download-progress";
constexpr const char *kRestartFailed =
    "Could not restart. Close and reopen Quorvello after saving your work.";
// The longest a check or a statistics report may wait, whatever the page asks.
constexpr auto kCheckLimit = 60s;
// Used as is for every statistics post; updater_send_event takes no timeout from the page.
constexpr auto kStatisticsTimeout = 5s;

/// The update facility of this run, made from the settings on first use; a broken settings
/// override makes every update command answer why.
class Facility {
public:
    // call_once makes the settings read and the Updater construction happen at most once, even
    // when blocking commands run on several threads at once; later calls return the same pointer
    // or the same error.
    std::expected<updates::Updater *, std::string> updater() {
        std::call_once(m_once, [this] {
            auto settings = updates::update_settings_from_environment();
            if (!settings) {
                m_error = settings.error();
                return;
            }
            // Stored only on success, before the Updater takes ownership of the settings; after a
            // failure it stays empty.
            m_statistics = settings->statistics;
            m_updater = std::make_unique<updates::Updater>(std::move(*settings),
                                                           updates::running_version());
        });
        // A failed settings read leaves m_updater null, so every later call answers with the
        // stored error.
        if (!m_updater) {
            return std::unexpected(m_error);
        }
        return m_updater.get();
    }
    // Calls updater() only to run the one-time setup that fills m_statistics; the error is dropped
    // here because updater_send_event checks it first.
    std::string statistics_address() {
        (void)updater();
        return m_statistics;
    }

private:
    std::once_flag m_once;
    std::unique_ptr<updates::Updater> m_updater;
    std::string m_error;
    std::string m_statistics;
};

// Without "timeout_ms" the command's fallback is used; otherwise the value is clamped to between 1
// ms and the limit. With a 60 s limit, 0 gives 1 ms and 120000 gives 60000 ms.
std::chrono::milliseconds requested_timeout(const channel::Arguments &arguments,
                                            std::chrono::milliseconds fallback,
                                            std::chrono::milliseconds limit) {
    if (!arguments.has("timeout_ms")) {
        return fallback;
    }
    const auto asked = std::chrono::milliseconds(arguments.unsigned_integer("timeout_ms"));
    return std::clamp(asked, std::chrono::milliseconds(1), limit);
}

// Missing notes or date become JSON null rather than absent keys, so the reply always has all
// three keys.
nlohmann::json release_json(const updates::Release &release) {
    const auto optional = [](const std::optional<std::string> &text) {
        return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
    };
    return {{"version", release.version.text()},
            {"notes", optional(release.notes)},
            {"pubDate", optional(release.pub_date)}};
}

nlohmann::json download_event_json(const std::string &job, const updates::DownloadEvent &event) {
    using Kind = updates::DownloadEvent::Kind;
    // Any kind other than Started or Progress is named "Finished".
    const char *name = event.kind == Kind::Started    ? "Started"
                       : event.kind == Kind::Progress ? "Progress"
                                                      : "Finished";
    return {{"job", job},
            {"event", name},
            {"length", event.length ? nlohmann::json(*event.length) : nlohmann::json(nullptr)}};
}

} // namespace

std::vector<channel::Command> update_commands(CommandContext &context) {
    // Shared because each command's lambda keeps a copy after this function returns; each call of
    // update_commands makes its own Facility.
    auto facility = std::make_shared<Facility>();
    return {
        {.name = "updater_check",
         .runs = Runs::Blocking,
         .arguments = {{"timeout_ms", ArgumentType::UnsignedInteger, true}},
         .result = "UpdateRelease | null",
         .run = [facility](const channel::Arguments &arguments) -> CommandResult {
             auto updater = facility->updater();
             if (!updater) {
                 return std::unexpected(updater.error());
             }
             // 15 s when the page gives no timeout, never more than kCheckLimit.
             auto found = (*updater)->check(requested_timeout(arguments, 15s, kCheckLimit));
             if (!found) {
                 return std::unexpected(found.error());
             }
             // A successful check holds an optional release; an empty one answers null.
             return *found ? release_json(**found) : nlohmann::json(nullptr);
         }},
        {.name = "updater_download",
         .runs = Runs::Job,
         .arguments = {{"job", ArgumentType::String},
                       {"timeout_ms", ArgumentType::UnsignedInteger, true}},
         .result = "null",
         .run_as_job = [facility, &context](const channel::Arguments &arguments,
                                            const jobs::CancellationToken &token) -> CommandResult {
             auto updater = facility->updater();
             if (!updater) {
                 // A settings failure answers with the same fixed download sentence rather than
                 // the settings error, unlike updater_check.
                 return std::unexpected(std::string(updates::kDownloadFailed));
             }
             const std::string job = arguments.string("job");
             // Emits only when the context has an emitter set; each event is tagged with this
             // command's job string.
             const auto events = [&context, &job](const updates::DownloadEvent &event) {
                 if (context.emit_event) {
                     context.emit_event(kDownloadEvent, download_event_json(job, event));
                 }
             };
             // 600 s by default, and the page may ask for up to 24 h.
             const auto timeout = requested_timeout(arguments, 600s, 24h);
             // The job's cancellation token is handed to the download along with the event
             // callback.
             if (auto done = (*updater)->download(timeout, events, &token); !done) {
                 // The page shows one sentence for every failure; the reason goes to the log.
                 std::fprintf(stderr, "quorvello: update download: %s\n",
                              done.error().reason.c_str());
                 return std::unexpected(std::string(updates::kDownloadFailed));
             }
             return nullptr;
         }},
        {.name = "updater_install",
         .runs = Runs::Blocking,
         .arguments = {},
         .result = "null",
         .run = [facility](const channel::Arguments &) -> CommandResult {
             auto updater = facility->updater();
             if (!updater) {
                 return std::unexpected(std::string(updates::kInstallFailed));
             }
             // Install errors reach the page with their own text.
             if (auto installed = (*updater)->install(); !installed) {
                 return std::unexpected(installed.error());
             }
             return nullptr;
         }},
        {.name = "updater_send_event",
         .runs = Runs::Blocking,
         .arguments = {{"event", ArgumentType::Object}},
         .result = "number",
         .run = [facility](const channel::Arguments &arguments) -> CommandResult {
             // Checked first so that a broken settings override answers its error instead of
             // posting to an empty address.
             if (auto updater = facility->updater(); !updater) {
                 return std::unexpected(updater.error());
             }
             // The page's event object is sent as its JSON text; the reply is the number the post
             // returns.
             auto status =
                 updates::https_post_json(facility->statistics_address(),
                                          arguments.json("event").dump(), kStatisticsTimeout);
             if (!status) {
                 return std::unexpected(status.error());
             }
             return *status;
         }},
        {.name = "restart_app",
         .runs = Runs::Direct,
         .arguments = {},
         .result = "null",
         // The window closes as close_app closes it; the program then starts itself again.
         .run = [&context](const channel::Arguments &) -> CommandResult {
             // Refuses when no restart hook is set or restartable_program() gives an empty path.
             if (!context.restart_app || updates::restartable_program().empty()) {
                 return std::unexpected(std::string(kRestartFailed));
             }
             context.restart_app();
             return nullptr;
         }},
    };
}

} // namespace quorvello::host::commands
