/*
 * Declares the conversion commands of the channel: exporting, preparing an export kept on the
 * host, preflight, importing, cancelling and listing the export formats. The job commands share
 * one const Conversions, held by a shared pointer inside each lambda, so the state reference, math
 * engine, event sink and settings stay reachable after the table is built. Exports and imports run
 * their work through jobs::run_job with the caller's cancellation token, a time limit from the
 * settings and a progress callback that sends each sentence as an event tagged with the job id.
 * Any job error becomes the page sentence given by conversion_message. export_prepare and
 * export_preflight can rebuild the text from the kept preview text named by `base`, and answer
 * `{resend: true}` when sent_text gives nothing.
 */
#include "engine/export/export_format.h"
#include "engine/export/export_math.h"
#include "engine/import/dispatch.h"
#include "engine/jobs/conversion_message.h"
#include "engine/jobs/result.h"
#include "engine/text/utf8.h"
#include "host/commands/command_context.h"
#include "host/commands/preview_typesetter.h"
#include "host/jobs/job_runner.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

namespace quorvello::host::commands {
namespace {

using channel::CommandResult;
using namespace std::chrono_literals;

// The event the page receives; each payload is an object with the call's job id and one progress
// sentence.
constexpr const char *kProgressEvent = "conversion-progress";
constexpr const char *kNotUtf8 = "The document text is not valid UTF-8.";
constexpr const char *kUnsupportedPaper = "Choose A4 or Letter paper.";
constexpr const char *kNotKept = "The export could not be kept. Export again.";
constexpr const char *kUnsupportedLanguage = "Choose a supported recognition language.";
constexpr const char *kBadSource =
    "Argument \"source\" of command import_source must be an import source.";
/// The slices of the test delays: short enough that a cancel is seen at once.
constexpr auto kDelaySlice = 10ms;

/// What the conversion commands share: the state, the app's typesetter, the page's events.
struct Conversions {
    // Held by reference, so the HostState behind the context must outlive every command that holds
    // this struct.
    HostState &state;
    // Null when the context has no preview typesetter; exports then run without add_export_math
    // and get no equation typesetting from here.
    const math::MathEngine *math;
    // Copied from the context and possibly empty, which progress_events checks before each call.
    std::function<void(std::string_view, const nlohmann::json &)> emit_event;
    // A copy of the context's settings, taken when the table is built.
    ConversionSettings settings;

    /// The runner's progress callback: each sentence becomes a `conversion-progress` event.
    [[nodiscard]] jobs::ProgressCallback progress_events(std::string job) const {
        // The callback copies the emitter and owns the job id, so it does not depend on this
        // object or on the caller's string once returned.
        return [emit = emit_event, job = std::move(job)](const std::string &text) {
            // With no event sink the sentences are dropped instead of calling an empty function.
            if (emit) {
                emit(kProgressEvent, nlohmann::json{{"job", job}, {"text", text}});
            }
        };
    }
};

/// The test export or import delay: waits in short slices, stopping at the job's first raised
/// check.
std::expected<void, jobs::Error> wait_checked(const jobs::JobContext &job,
                                              std::chrono::milliseconds delay) {
    // The deadline is fixed once. A zero delay skips the loop, and only the final check runs.
    const auto until = std::chrono::steady_clock::now() + delay;
    while (std::chrono::steady_clock::now() < until) {
        // A raised check (a cancel or the time limit) returns its error at once, so at most one
        // slice passes after it is raised.
        TRY(job.check());
        // Sleeps the smaller of one slice and the time left. For example, a 25 ms delay sleeps 10,
        // 10 and then about 5 ms, with a check before each sleep.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            kDelaySlice, until - std::chrono::steady_clock::now()));
    }
    // The last check catches a cancel or limit raised during the final sleep.
    return job.check();
}

// The bytes go out as a JSON binary value, not a string. A missing page count is sent as null, so
// the field is always present.
nlohmann::json export_result_json(exports::ExportResult result) {
    return {{"bytes", nlohmann::json::binary(std::move(result.bytes))},
            {"warnings", std::move(result.warnings)},
            {"pageCount",
             result.page_count ? nlohmann::json(*result.page_count) : nlohmann::json(nullptr)}};
}

/// Runs the export of `text` that a call names (`format`, `paper`) as the job `job`.
std::expected<exports::ExportResult, std::string> run_export(const Conversions &conversions,
                                                             std::string_view text,
                                                             const channel::Arguments &arguments,
                                                             const jobs::CancellationToken &token) {
    // Checked before the runner starts, so invalid text never becomes a job.
    if (!text::is_valid_utf8(text)) {
        return std::unexpected(kNotUtf8);
    }
    // Paper defaults to A4 when omitted. Only the exact spellings "A4" and "LETTER" pass, so
    // "Letter" or "a4" is refused.
    const std::string paper = arguments.has("paper") ? arguments.string("paper") : "A4";
    if (paper != "A4" && paper != "LETTER") {
        return std::unexpected(kUnsupportedPaper);
    }
    // The format is passed on to the exporter without being checked here.
    const std::string &format = arguments.string("format");
    // The Converter's texts come from other folders than the Writer's document, so their
    // relative pictures must not be looked up beside it.
    const bool writer_images =
        !arguments.has("writer_images") || arguments.boolean("writer_images");
    // The options point at the caller's token, report progress under the call's job id and bound
    // the whole job by the export time limit from the settings.
    const jobs::JobOptions options{.signal = &token,
                                   .progress = conversions.progress_events(arguments.string("job")),
                                   .time_limit = conversions.settings.export_time_limit};
    auto exported = jobs::run_job<exports::ExportResult>(
        [&](const jobs::JobContext &job) -> std::expected<exports::ExportResult, jobs::Error> {
            // The first sentence goes out before the test delay, so the page sees the job start
            // even while it waits.
            job.progress("Writing your copy…");
            // The delay runs inside the job, so a cancel or the time limit stops it like any other
            // step.
            TRY(wait_checked(job, conversions.settings.export_delay));
            exports::ExportOptions export_options;
            export_options.signal = &job.token();
            export_options.paper = paper;
            // Exporter sentences are passed through the job, which turns them into
            // conversion-progress events.
            export_options.progress = [&job](const std::string &sentence) {
                job.progress(sentence);
            };
            if (conversions.math != nullptr) {
                // Each job thread gets its own script context from the engine, so equations
                // are typeset on the job's own thread.
                exports::add_export_math(export_options, *conversions.math);
            }
            // An omitted or true flag lets the exporter read pictures the Writer's way. Only an
            // explicit false leaves read_images unset.
            if (writer_images) {
                export_options.read_images = writer_image_reader(conversions.state);
            }
            return exports::export_source(text, format, export_options);
        },
        options);
    // Whatever failed inside the job, the page gets one sentence from conversion_message.
    if (!exported) {
        return std::unexpected(jobs::conversion_message(exported.error()));
    }
    return std::move(*exported);
}

// Here the text arrives as bytes, with no `base` or edit form, and the answer carries the whole
// exported file back to the page.
CommandResult export_source_job(const Conversions &conversions, const channel::Arguments &arguments,
                                const jobs::CancellationToken &token) {
    return export_result_json(
        TRY(run_export(conversions, arguments.bytes("text"), arguments, token)));
}

/// The preview text a call's `base` names, when it is still kept.
PreviewLists::List kept_preview_text(const HostState &state, const channel::Arguments &arguments) {
    // Without `base` there is no kept text to start from, and the answer is nullptr.
    return arguments.has("base") ? state.preview_lists.find(arguments.unsigned_integer("base"))
                                 : nullptr;
}

/// The export kept on the host for `save_prepared_export`; the page gets its id and facts. Its
/// text comes as a string, which the channel carries without encoding it, or as an edit of the
/// text the preview was last sent, so that a large document does not cross again.
CommandResult export_prepare_job(const Conversions &conversions,
                                 const channel::Arguments &arguments,
                                 const jobs::CancellationToken &token) {
    // The text is rebuilt from the kept preview text and the call's own arguments. An empty answer
    // asks the page to send the whole text again.
    const auto text = sent_text(kept_preview_text(conversions.state, arguments), arguments,
                                arguments.string("text"));
    if (!text) {
        return nlohmann::json{{"resend", true}};
    }
    // Any export error returns here, before anything is kept.
    exports::ExportResult exported = TRY(run_export(conversions, *text, arguments, token));
    // The size is read before the bytes are moved into the store.
    const std::size_t size = exported.bytes.size();
    // The store is changed only under its lock. If the lock fails, the answer has no id and
    // nothing is reported as kept.
    auto id = conversions.state.prepared_exports.with([&](PreparedExports &prepared) {
        return prepared.keep({arguments.string("format"), std::move(exported.bytes)});
    });
    if (!id) {
        return std::unexpected(kNotKept);
    }
    // The page gets the id for save_prepared_export and the byte count, not the bytes themselves.
    return nlohmann::json{{"result", std::move(*id)},
                          {"size", size},
                          {"warnings", std::move(exported.warnings)},
                          {"pageCount", exported.page_count ? nlohmann::json(*exported.page_count)
                                                            : nlohmann::json(nullptr)}};
}

/// The optional string member `key` of `value`: absent or null gives nothing; another type
/// makes the whole value unusable.
std::optional<std::optional<std::string>> optional_string(const nlohmann::json &value,
                                                          const char *key) {
    // There are three outcomes: an empty outer optional for a wrong type, an empty inner optional
    // for an absent or null member, and the string otherwise.
    const auto found = value.find(key);
    if (found == value.end() || found->is_null()) {
        return std::optional<std::string>();
    }
    // A number or object here rejects the whole source rather than being ignored.
    if (!found->is_string()) {
        return std::nullopt;
    }
    return std::optional<std::string>(found->get<std::string>());
}

/// An import source as the page sends it (`ImportSource` of ui/lib/host.ts); nothing when the
/// object does not have that shape. Bytes arrive decoded by the channel, or as the plain
/// array of integers 0-255.
std::optional<imports::ImportSource> import_source_from(const nlohmann::json &value) {
    // `name` and `kind` are required strings. A missing one, or one of another type, rejects the
    // source.
    const auto name = value.find("name");
    const auto kind = value.find("kind");
    if (name == value.end() || !name->is_string() || kind == value.end() || !kind->is_string()) {
        return std::nullopt;
    }
    imports::ImportSource source;
    source.name = name->get<std::string>();
    source.kind = kind->get<std::string>();
    auto text = optional_string(value, "text");
    auto error = optional_string(value, "error");
    // A wrongly typed `text` or `error` rejects the source, while absent or null ones stay empty.
    if (!text || !error) {
        return std::nullopt;
    }
    source.text = std::move(*text);
    source.error = std::move(*error);
    const auto bytes = value.find("bytes");
    // Bytes that the channel already decoded are copied out of the binary value.
    if (bytes != value.end() && bytes->is_binary()) {
        source.bytes.emplace(bytes->get_binary().begin(), bytes->get_binary().end());
    } else if (bytes != value.end() && bytes->is_array()) {
        // In the array form, each element must be an unsigned integer of at most 255. [0, 255]
        // passes, while -1, 256 or 1.5 rejects the whole source.
        std::vector<std::uint8_t> plain;
        plain.reserve(bytes->size());
        for (const auto &element : *bytes) {
            if (!element.is_number_unsigned() || element.get<std::uint64_t>() > 255) {
                return std::nullopt;
            }
            plain.push_back(static_cast<std::uint8_t>(element.get<std::uint64_t>()));
        }
        source.bytes = std::move(plain);
    } else if (bytes != value.end() && !bytes->is_null()) {
        return std::nullopt;
    }
    // Absent or null bytes leave the source without bytes; any other type was rejected above.
    return source;
}

/// What an import answers: the Markdown and the importer's notice, if it gave one.
struct Imported {
    std::string markdown;
    // The last sentence the importer gave through its notice callback, or empty when it gave none.
    std::optional<std::string> notice;
};

CommandResult import_source_job(const Conversions &conversions, const channel::Arguments &arguments,
                                const jobs::CancellationToken &token) {
    // The object is checked against the ImportSource shape before any job starts.
    auto source = import_source_from(arguments.json("source"));
    if (!source) {
        return std::unexpected(kBadSource);
    }
    std::optional<std::string> language;
    // The language is optional. When given, only "eng" and "eng+chi_sim" pass; when omitted, the
    // importer gets no language.
    if (arguments.has("language")) {
        language = arguments.string("language");
        if (language != "eng" && language != "eng+chi_sim") {
            return std::unexpected(kUnsupportedLanguage);
        }
    }
    // The runner is set up as for exports, but bounded by the import time limit.
    const jobs::JobOptions options{.signal = &token,
                                   .progress = conversions.progress_events(arguments.string("job")),
                                   .time_limit = conversions.settings.import_time_limit};
    auto imported = jobs::run_job<Imported>(
        [&](const jobs::JobContext &job) -> std::expected<Imported, jobs::Error> {
            // The first sentence names the source and is sent before the test delay.
            job.progress("Importing " + source->name + "…");
            TRY(wait_checked(job, conversions.settings.import_delay));
            std::optional<std::string> notice;
            imports::ImportOptions import_options;
            import_options.signal = &job.token();
            import_options.progress = [&job](const std::string &sentence) {
                job.progress(sentence);
            };
            // Each notice replaces the one before, so only the last reaches the page.
            import_options.notice = [&notice](const std::string &sentence) { notice = sentence; };
            import_options.language = language;
            // The recogniser comes from the settings, so every import job uses the same one.
            import_options.recognize_text = conversions.settings.recognize_text;
            auto markdown = TRY(imports::import_source(*source, import_options));
            return Imported{std::move(markdown), std::move(notice)};
        },
        options);
    if (!imported) {
        return std::unexpected(jobs::conversion_message(imported.error()));
    }
    // A missing notice is sent as null, keeping the field present.
    return nlohmann::json{
        {"markdown", std::move(imported->markdown)},
        {"notice", imported->notice ? nlohmann::json(*imported->notice) : nlohmann::json(nullptr)}};
}

// Runs as a blocking command with no token, so no progress, cancel or time limit applies here.
CommandResult export_preflight(const HostState &state, const channel::Arguments &arguments) {
    const auto text =
        sent_text(kept_preview_text(state, arguments), arguments, arguments.string("text"));
    if (!text) {
        return nlohmann::json{{"resend", true}};
    }
    // The rebuilt text gets the same UTF-8 check as run_export before preflight reads it.
    if (!text::is_valid_utf8(*text)) {
        return std::unexpected(kNotUtf8);
    }
    return exports::preflight(*text, arguments.string("format"));
}

// The answer is the `format` of each entry, in the order export_formats gives.
nlohmann::json export_format_values() {
    nlohmann::json formats = nlohmann::json::array();
    for (const exports::ExportFormat &entry : exports::export_formats()) {
        formats.push_back(entry.format);
    }
    return formats;
}

} // namespace

std::vector<channel::Command> conversion_commands(CommandContext &context) {
    using channel::ArgumentType;
    using channel::Runs;
    // One const Conversions is shared by every job command. Each lambda's copy of the pointer
    // keeps it alive, and const stops any command from changing it.
    auto conversions = std::make_shared<const Conversions>(Conversions{
        context.state,
        context.preview_typesetter != nullptr ? &context.preview_typesetter->engine : nullptr,
        context.emit_event, context.conversions});
    // The blocking and direct commands capture this reference, so HostState must outlive the
    // table.
    HostState &state = context.state;
    return {
        {.name = "export_source",
         .runs = Runs::Job,
         .arguments = {{"job", ArgumentType::String},
                       {"text", ArgumentType::Bytes},
                       {"format", ArgumentType::String},
                       {"paper", ArgumentType::String, true},
                       {"writer_images", ArgumentType::Boolean, true}},
         .result = "ExportResult",
         .run_as_job =
             [conversions](const channel::Arguments &arguments,
                           const jobs::CancellationToken &token) {
                 return export_source_job(*conversions, arguments, token);
             }},
        {.name = "export_prepare",
         .runs = Runs::Job,
         .arguments = {{"job", ArgumentType::String},
                       {"text", ArgumentType::String},
                       {"format", ArgumentType::String},
                       {"paper", ArgumentType::String, true},
                       {"base", ArgumentType::UnsignedInteger, true},
                       {"unchanged_start", ArgumentType::UnsignedInteger, true},
                       {"unchanged_end", ArgumentType::UnsignedInteger, true}},
         .result = "PreparedExport | { resend: true }",
         .run_as_job =
             [conversions](const channel::Arguments &arguments,
                           const jobs::CancellationToken &token) {
                 return export_prepare_job(*conversions, arguments, token);
             }},
        {.name = "export_preflight",
         .runs = Runs::Blocking,
         .arguments = {{"text", ArgumentType::String},
                       {"format", ArgumentType::String},
                       {"base", ArgumentType::UnsignedInteger, true},
                       {"unchanged_start", ArgumentType::UnsignedInteger, true},
                       {"unchanged_end", ArgumentType::UnsignedInteger, true}},
         .result = "string[] | { resend: true }",
         .run =
             [&state](const channel::Arguments &arguments) {
                 // Preflight needs only the state, not the typesetter, the events or the settings.
                 return export_preflight(state, arguments);
             }},
        {.name = "import_source",
         .runs = Runs::Job,
         .arguments = {{"job", ArgumentType::String},
                       {"source", ArgumentType::Object, false, "ImportSource"},
                       {"language", ArgumentType::String, true}},
         .result = "ImportResult",
         .run_as_job =
             [conversions](const channel::Arguments &arguments,
                           const jobs::CancellationToken &token) {
                 return import_source_job(*conversions, arguments, token);
             }},
        {.name = "cancel_conversion",
         .runs = Runs::Direct,
         .arguments = {{"job", ArgumentType::String}},
         .result = "boolean",
         .run = [&state](const channel::Arguments &arguments) -> CommandResult {
             // Answers the boolean that the state's conversion registry gives for cancelling this
             // job id.
             return state.conversions.cancel(arguments.string("job"));
         }},
        {.name = "export_formats",
         .runs = Runs::Direct,
         .arguments = {},
         .result = "string[]",
         .run = [](const channel::Arguments &) -> CommandResult { return export_format_values(); }},
    };
}

} // namespace quorvello::host::commands
