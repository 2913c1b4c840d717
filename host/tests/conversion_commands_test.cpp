/*
 * Drives the conversion and preview commands through the real dispatcher and checks their answers,
 * progress events, cancellation, time limits and one-sentence refusals. `Conversions` builds the
 * host state, scripted dialogs, and a command context whose events go to an `EventRecorder`, plus
 * a dispatcher over a one-thread pool. `start` returns a future that the dispatcher's answer
 * callback fills, and `call` waits on it. Slow jobs come from an export or import delay far longer
 * than any test, so only a cancel, the time limit or destroying the `Conversions` ends them.
 * Progress is awaited with an upper bound, never slept for.
 */
#include "engine/export/export_format.h"
#ifdef QUORVELLO_MATHJAX_BUNDLE
#include "engine/math/tests/bundle.h"
#endif
#include "engine/import/docx_import.h"
#include "engine/import/image_import.h"
#include "engine/ocr/png_encode.h"
#include "engine/text/base64.h"
#include "engine/zip/package_reader.h"
#include "host/channel/dispatcher.h"
#include "host/commands/command_context.h"
#include "host/commands/conversion_settings.h"
#include "host/commands/preview_typesetter.h"
#include "host/ocr/tests/drawn_text.h"
#include "host/ocr/worker_recognizer.h"
#include "platform/scripted_dialogs.h"
#include "platform/tests/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace quorvello::host::commands {
namespace {

using channel::CommandResult;
using nlohmann::json;
using namespace std::chrono_literals;

/// Long enough that only a cancel or the time limit ends an export that waits for it.
constexpr std::chrono::milliseconds kEndlessDelay{600'000};
/// A safety net for waits on other threads, so that a broken job fails the test instead of
/// hanging it; no test depends on how long anything takes.
constexpr auto kGiveUp = 120s;

// Wraps bytes as an object with a `$bytes` key holding base64, the compact form in which
// byte-array arguments are sent. The bad-argument cases show that a plain string is refused where
// bytes are required.
json bytes_argument(std::string_view bytes) {
    return {{"$bytes", text::encode_base64(bytes)}};
}

/// The host events the commands send, recorded from whichever thread sends them.
class EventRecorder {
public:
    // The lock is released before notifying, so a woken waiter can take the mutex at once.
    void record(std::string_view event, const json &payload) {
        {
            std::lock_guard lock(m_mutex);
            m_events.emplace_back(std::string(event), payload);
        }
        m_changed.notify_all();
    }

    /// Waits until an event of that name carries `payload`; false when it never comes.
    bool wait_for(std::string_view event, const json &payload) {
        std::unique_lock lock(m_mutex);
        // The predicate is checked again on every wake, including spurious ones. After `kGiveUp`
        // the wait returns the predicate's last value, which is false when the event never
        // arrived.
        return m_changed.wait_for(lock, kGiveUp, [&] {
            return std::ranges::any_of(m_events, [&](const auto &recorded) {
                return recorded.first == event && recorded.second == payload;
            });
        });
    }

    // Returns a copy, so callers can iterate without holding the lock while jobs are still
    // recording.
    std::vector<std::pair<std::string, json>> events() {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::pair<std::string, json>> m_events;
};

/// The conversion and preview commands behind the real dispatcher, the app's registry and a
/// one-thread worker pool, with the events recorded instead of sent to a page.
class Conversions {
public:
    // Members are initialised in declaration order: `events`, which is declared in the public
    // section above the private ones, then `m_state`, `m_dialogs`, `m_context`, `m_pool` and
    // `m_dispatcher`. So `make_dispatcher` runs after the context and pool it uses exist, and
    // `events`, captured by the emit lambda through `this`, is destroyed after the dispatcher's
    // jobs have ended.
    explicit Conversions(ConversionSettings settings = {}, PreviewTypesetter *typesetter = nullptr)
        : m_context{.state = m_state,
                    .dialogs = m_dialogs,
                    .close_app = [] {},
                    .preview_typesetter = typesetter,
                    .emit_event = [this](std::string_view event,
                                         const json &payload) { events.record(event, payload); },
                    .conversions = settings},
          m_dispatcher(make_dispatcher()) {}

    std::future<CommandResult> start(std::string_view name, const json &arguments) {
        // The promise is held by a shared pointer because the callback may run on another thread
        // after `start` returns. The copy captured in the lambda keeps it alive until the answer
        // is set.
        auto answer = std::make_shared<std::promise<CommandResult>>();
        auto future = answer->get_future();
        m_dispatcher.dispatch(name, arguments, [answer](CommandResult result) {
            answer->set_value(std::move(result));
        });
        return future;
    }

    CommandResult call(std::string_view name, const json &arguments) {
        // Blocks until the dispatcher answers, whichever thread ran the command.
        return start(name, arguments).get();
    }

    [[nodiscard]] bool running(std::string_view job) const {
        return m_state.conversions.running(job);
    }
    HostState &state() { return m_state; }

    /// Makes `path` the Writer's open document.
    void open_writer_document(const std::filesystem::path &path) {
        // Runs under the session's guard and fails the test when `with` reports false. ASSERT here
        // returns only from this method.
        ASSERT_TRUE(
            m_state.session.with([&](documents::Session &session) { session.path = path; }));
    }

    EventRecorder events;

private:
    channel::Dispatcher make_dispatcher() {
        std::vector<channel::Command> table = conversion_commands(m_context);
        for (channel::Command &command : preview_commands(m_context)) {
            table.push_back(std::move(command));
        }
        // `value()` throws when the dispatcher refuses the table, so a broken table fails the test
        // while the fixture is being built.
        return channel::Dispatcher::create(std::move(table), m_pool, &m_state.conversions).value();
    }

    HostState m_state;
    platform::ScriptedDialogs m_dialogs{{}};
    CommandContext m_context;
    channel::WorkerPool m_pool{1};
    /// Declared last: its jobs end before anything they use.
    channel::Dispatcher m_dispatcher;
};

// Export arguments send the text as bytes, the form `export_source` requires.
json export_call(std::string_view job, std::string_view text, std::string_view format) {
    return {{"job", job}, {"text", bytes_argument(text)}, {"format", format}};
}

json progress(std::string_view job, std::string_view text) {
    return {{"job", job}, {"text", text}};
}

// Only the delay is changed; the time limits keep their defaults unless a test sets them.
ConversionSettings slow_exports() {
    ConversionSettings settings;
    settings.export_delay = kEndlessDelay;
    return settings;
}

TEST(ExportSourceCommand, WritesEachFormatAndReportsProgress) {
    struct Case {
        const char *format;
        std::string_view starts_with;
    };
    // Markdown is written as the text itself, so it starts with the heading. The Office formats
    // are ZIP packages, which start with `PK`.
    const Case cases[] = {{"md", "# Report"}, {"docx", "PK"}, {"xlsx", "PK"}, {"pptx", "PK"}};
    const std::string text =
        "# Report\n\nFirst paragraph with *emphasis*.\n\n| a | b |\n|---|---|\n"
        "| 1 | 2 |\n";
    Conversions conversions;
    for (const Case &c : cases) {
        const std::string job = std::string("export-") + c.format;
        const CommandResult result =
            conversions.call("export_source", export_call(job, text, c.format));
        ASSERT_TRUE(result) << c.format << ": " << result.error();
        ASSERT_TRUE(result->at("bytes").is_binary()) << c.format;
        const auto &bytes = result->at("bytes").get_binary();
        const std::string written(bytes.begin(), bytes.end());
        EXPECT_TRUE(written.starts_with(c.starts_with)) << c.format;
        EXPECT_TRUE(result->at("warnings").is_array()) << c.format;
        // None of these four formats reports a page count.
        EXPECT_TRUE(result->at("pageCount").is_null()) << c.format;
        // The event is awaited rather than read at once, since it is recorded from whichever
        // thread sent it.
        EXPECT_TRUE(
            conversions.events.wait_for("conversion-progress", progress(job, "Writing your copy…")))
            << c.format;
        // The job's id is released by the time its answer has arrived.
        EXPECT_FALSE(conversions.running(job)) << c.format;
    }
    // Every event recorded during these exports is a progress event whose payload has exactly
    // `job` and `text`.
    for (const auto &[event, payload] : conversions.events.events()) {
        EXPECT_EQ(event, "conversion-progress");
        ASSERT_TRUE(payload.is_object());
        EXPECT_EQ(payload.size(), 2u) << payload.dump();
        EXPECT_TRUE(payload.at("job").is_string());
        EXPECT_TRUE(payload.at("text").is_string());
    }
}

TEST(ExportPrepareCommand, KeepsTheExportOnTheHostAndAnswersItsFacts) {
    Conversions conversions;
    // Here `text` is a plain string rather than bytes. The answer gives the kept export's facts
    // and its id in `result`, and never the bytes themselves.
    const auto prepared = conversions.call(
        "export_prepare", {{"job", "kept"}, {"text", "# Notes\n"}, {"format", "md"}});
    ASSERT_TRUE(prepared.has_value()) << prepared.error();
    // 8 is the byte length of "# Notes\n", which the md export writes unchanged.
    EXPECT_EQ((*prepared)["size"], 8);
    EXPECT_EQ((*prepared)["pageCount"], nullptr);
    EXPECT_FALSE(prepared->contains("bytes"));
    // The test looks up the kept export under the state's guard, as a later command would.
    const auto kept = conversions.state().prepared_exports.with([&](const PreparedExports &all) {
        return all.find((*prepared)["result"].get<std::string>());
    });
    ASSERT_TRUE(kept.has_value() && *kept != nullptr);
    EXPECT_EQ((*kept)->format, "md");
    EXPECT_EQ(std::string((*kept)->bytes.begin(), (*kept)->bytes.end()), "# Notes\n");
    // A format outside the export list is refused.
    EXPECT_FALSE(
        conversions.call("export_prepare", {{"job", "bad"}, {"text", "x"}, {"format", "odt"}})
            .has_value());
}

TEST(ExportPrepareCommand, TakesItsTextAsAnEditOfTheKeptPreviewText) {
    Conversions conversions;
    // The preview keeps its text on the host and answers the number of the kept list in `list`;
    // the edits below name that number as `base`.
    const CommandResult preview = conversions.call(
        "render_preview",
        {{"revision", 1}, {"text", bytes_argument("# Title\n\nBody\n")}, {"preview", true}});
    ASSERT_TRUE(preview) << preview.error();
    const json base = preview->at("list");
    const auto kept_bytes = [&](const CommandResult &prepared) {
        return conversions.state().prepared_exports.with([&](const PreparedExports &all) {
            const auto kept = all.find(prepared->at("result").get<std::string>());
            return kept ? std::string(kept->bytes.begin(), kept->bytes.end())
                        : std::string("(none)");
        });
    };
    struct Case {
        const char *what;
        json edit;
        std::string text; // empty: the host asks for the whole text
    };
    // The kept text is "# Title\n\nBody\n", 14 bytes long. Start 14 with end 0 keeps all of it;
    // start 9 and end 1 around "Text" replace "Body". Start 10 with end 9 needs 19 bytes, more
    // than 14, so the host asks for the whole text. A base of one more than the kept number names
    // no kept list, and an edit without a base also gets a resend request.
    const Case cases[] = {
        {"the same text",
         {{"base", base}, {"unchanged_start", 14}, {"unchanged_end", 0}, {"text", ""}},
         "# Title\n\nBody\n"},
        {"an edited middle",
         {{"base", base}, {"unchanged_start", 9}, {"unchanged_end", 1}, {"text", "Text"}},
         "# Title\n\nText\n"},
        {"ends longer than the kept text",
         {{"base", base}, {"unchanged_start", 10}, {"unchanged_end", 9}, {"text", ""}},
         ""},
        {"a list that is not kept",
         {{"base", base.get<int>() + 1},
          {"unchanged_start", 0},
          {"unchanged_end", 0},
          {"text", ""}},
         ""},
        {"ends without a base", {{"unchanged_start", 0}, {"unchanged_end", 0}, {"text", "x"}}, ""},
    };
    for (const Case &c : cases) {
        json call = c.edit;
        call["job"] = "edit";
        call["format"] = "md";
        const CommandResult prepared = conversions.call("export_prepare", call);
        ASSERT_TRUE(prepared) << c.what << ": " << prepared.error();
        // `export_preflight` gets the same edit, without a job id, and must agree with
        // `export_prepare`: notes when the text could be rebuilt, the same resend request when it
        // could not.
        json notes_call = c.edit;
        notes_call["format"] = "md";
        const CommandResult notes = conversions.call("export_preflight", notes_call);
        ASSERT_TRUE(notes) << c.what << ": " << notes.error();
        if (c.text.empty()) {
            EXPECT_EQ(*prepared, (json{{"resend", true}})) << c.what;
            EXPECT_EQ(*notes, (json{{"resend", true}})) << c.what;
        } else {
            EXPECT_EQ(kept_bytes(prepared), c.text) << c.what;
            EXPECT_TRUE(notes->is_array()) << c.what;
        }
    }
}

TEST(ExportSourceCommand, WithoutWriterImagesLeavesRelativePicturesAsWritten) {
    const platform::testing::TempFolder folder;
    // A 4×3 PNG is written beside the Writer's document, so the relative link `chart.png` could
    // resolve to it.
    const auto png = quorvello::ocr::encode_png(quorvello::ocr::RgbImage{
        .width = 4, .height = 3, .rgb = std::vector<std::uint8_t>(4 * 3 * 3, 200)});
    ASSERT_TRUE(png);
    const std::string picture(png->begin(), png->end());
    folder.write("doc/notes.md", "# Notes\n");
    folder.write("doc/chart.png", picture);
    Conversions conversions;
    conversions.open_writer_document(folder.path() / "doc/notes.md");
    const std::string text = "![Chart](chart.png)\n";
    struct Case {
        std::optional<bool> writer_images;
        bool inlined;
    };
    // When `writer_images` is absent or true, the picture is inlined as a data URL. When it is
    // false, the export leaves a text placeholder naming the picture.
    for (const Case &c : {Case{std::nullopt, true}, Case{true, true}, Case{false, false}}) {
        json arguments = export_call("images-html", text, "html");
        if (c.writer_images) {
            arguments["writer_images"] = *c.writer_images;
        }
        const CommandResult result = conversions.call("export_source", arguments);
        ASSERT_TRUE(result) << result.error();
        const auto &bytes = result->at("bytes").get_binary();
        const std::string html(bytes.begin(), bytes.end());
        // A Converter source is not the Writer's document: its pictures are not looked up
        // beside that document.
        EXPECT_EQ(html.find("data:image/png;base64,") != std::string::npos, c.inlined) << html;
        EXPECT_EQ(html.find("[Image: Chart — chart.png]") != std::string::npos, !c.inlined) << html;
    }
}

TEST(ExportSourceCommand, AnswersThePreflightNotesAmongItsWarnings) {
    Conversions conversions;
    const std::string text = "Euler: $e^{i\\pi} + 1 = 0$\n\n| a | b |\n|---|---|\n| 1 | 2 |\n";
    // Preflight takes plain text, unlike `export_source`, and answers an array of notes for that
    // format.
    const CommandResult notes =
        conversions.call("export_preflight", {{"text", text}, {"format", "pptx"}});
    ASSERT_TRUE(notes) << notes.error();
    EXPECT_EQ(*notes, (json{"Math notation is kept as source text in this format. Use HTML, PDF "
                            "or DOCX for rendered equations.",
                            "Tables become text on slides."}));
    const CommandResult result =
        conversions.call("export_source", export_call("math", text, "pptx"));
    ASSERT_TRUE(result) << result.error();
    // Each preflight note must also appear among the export's warnings.
    for (const json &note : *notes) {
        EXPECT_NE(std::ranges::find(result->at("warnings"), note), result->at("warnings").end())
            << note.dump();
    }
}

TEST(ExportSourceCommand, ACancelRightAfterTheCallIsNotLost) {
    Conversions conversions(slow_exports());
    auto answer = conversions.start("export_source", export_call("early", "# Draft\n", "docx"));
    // Whether or not its thread has started by now, the job is registered and can be stopped.
    const CommandResult cancelled = conversions.call("cancel_conversion", {{"job", "early"}});
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(*cancelled, true);
    const CommandResult result = answer.get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Conversion cancelled.");
    EXPECT_FALSE(conversions.running("early"));
    // A second cancel of the finished job answers false, since its id is no longer running.
    EXPECT_EQ(conversions.call("cancel_conversion", {{"job", "early"}}).value(), false);
}

TEST(ExportSourceCommand, CancellingARunningExportFreesItsId) {
    Conversions conversions(slow_exports());
    auto answer = conversions.start("export_source", export_call("slow", "# Draft\n", "md"));
    // Waiting for the first progress event makes sure the job is under way before it is cancelled.
    ASSERT_TRUE(
        conversions.events.wait_for("conversion-progress", progress("slow", "Writing your copy…")));
    EXPECT_EQ(conversions.call("cancel_conversion", {{"job", "slow"}}).value(), true);
    EXPECT_EQ(answer.get().error(), "Conversion cancelled.");
    EXPECT_FALSE(conversions.running("slow"));

    // The id can be used again at once.
    auto again = conversions.start("export_source", export_call("slow", "# Draft\n", "md"));
    // The reused id counts as running as soon as `start` has returned.
    EXPECT_TRUE(conversions.running("slow"));
    EXPECT_EQ(conversions.call("cancel_conversion", {{"job", "slow"}}).value(), true);
    EXPECT_EQ(again.get().error(), "Conversion cancelled.");
}

TEST(ExportSourceCommand, ASecondCallWithARunningIdIsRefused) {
    Conversions conversions(slow_exports());
    auto first = conversions.start("export_source", export_call("twice", "# Draft\n", "md"));
    // Exports and imports share one set of job ids: a running export's id also blocks an import
    // with that id.
    const CommandResult second = conversions.call("export_source", export_call("twice", "x", "md"));
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), "This conversion is already running.");
    const json text_source{
        {"name", "a.txt"}, {"kind", "txt"}, {"text", "a"}, {"bytes", nullptr}, {"error", nullptr}};
    const CommandResult imported =
        conversions.call("import_source", {{"job", "twice"}, {"source", text_source}});
    ASSERT_FALSE(imported);
    EXPECT_EQ(imported.error(), "This conversion is already running.");
    EXPECT_TRUE(conversions.running("twice"));
    // The first job is still waiting out its delay; this cancel is what ends it.
    conversions.call("cancel_conversion", {{"job", "twice"}});
    EXPECT_EQ(first.get().error(), "Conversion cancelled.");
}

TEST(ExportSourceCommand, TheTimeLimitEndsTheJob) {
    ConversionSettings settings = slow_exports();
    // 20 ms against a ten-minute delay, so only the limit can end the job.
    settings.export_time_limit = 20ms;
    Conversions conversions(settings);
    const CommandResult result =
        conversions.call("export_source", export_call("limited", "# Draft\n", "docx"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Conversion timed out. Try a smaller document.");
    EXPECT_FALSE(conversions.running("limited"));
}

TEST(ExportSourceCommand, QuickCommandsAnswerWhileAnExportRuns) {
    // One pool worker only: if the export held it, the preview below could never answer.
    Conversions conversions(slow_exports());
    auto exporting = conversions.start("export_source", export_call("long", "# Draft\n", "docx"));
    ASSERT_TRUE(
        conversions.events.wait_for("conversion-progress", progress("long", "Writing your copy…")));
    const CommandResult preview = conversions.call(
        "render_preview",
        {{"revision", 1}, {"text", bytes_argument("# Title\n")}, {"preview", true}});
    ASSERT_TRUE(preview) << preview.error();
    EXPECT_EQ(preview->at("revision"), 1);
    const CommandResult notes =
        conversions.call("export_preflight", {{"text", "plain"}, {"format", "docx"}});
    EXPECT_TRUE(notes) << notes.error();
    // The export is still waiting: only the cancel below can have ended it.
    EXPECT_EQ(exporting.wait_for(0s), std::future_status::timeout);
    conversions.call("cancel_conversion", {{"job", "long"}});
    EXPECT_EQ(exporting.get().error(), "Conversion cancelled.");
}

TEST(ExportSourceCommand, ClosingDuringAnExportCancelsAndJoinsIt) {
    auto conversions = std::make_unique<Conversions>(slow_exports());
    auto answer = conversions->start("export_source", export_call("closing", "# Draft\n", "docx"));
    ASSERT_TRUE(conversions->events.wait_for("conversion-progress",
                                             progress("closing", "Writing your copy…")));
    // Destroying `Conversions` destroys the dispatcher first. The answer must already be ready
    // afterwards, with the cancelled error, so the teardown both stopped the job and waited for
    // it.
    conversions.reset();
    ASSERT_EQ(answer.wait_for(0s), std::future_status::ready);
    EXPECT_EQ(answer.get().error(), "Conversion cancelled.");
}

TEST(ExportFormatsCommand, ListsTheFormatsThisBuildWritesInTheDialogsOrder) {
    Conversions conversions;
    json expected = json::array();
    // The expected list comes from the export module itself, so the test follows whatever formats
    // this build writes; it also requires docx among them.
    for (const exports::ExportFormat &entry : exports::export_formats()) {
        expected.push_back(entry.format);
    }
    const CommandResult result = conversions.call("export_formats", json::object());
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, expected);
    EXPECT_NE(std::ranges::find(*result, "docx"), result->end());
}

json source(std::string_view name, std::string_view kind, json text, json bytes,
            json error = nullptr) {
    return {{"name", name}, {"kind", kind}, {"text", text}, {"bytes", bytes}, {"error", error}};
}

// Builds real DOCX bytes from Markdown with default options, for the import cases.
std::string docx_of(std::string_view markdown) {
    auto exported = exports::export_source(markdown, "docx", exports::ExportOptions{});
    EXPECT_TRUE(exported.has_value());
    return std::string(exported->bytes.begin(), exported->bytes.end());
}

TEST(ImportSourceCommand, ImportsTextHtmlAndDocxSources) {
    struct Case {
        const char *name;
        json source;
        std::string contains;
        json notice;
    };
    const std::string docx = docx_of("# Quarterly heading\n\nBody text here.\n");
    // The same DOCX as a JSON array of byte numbers, the other form a byte argument can take. The
    // cast to unsigned char keeps bytes above 127 from becoming negative numbers.
    json docx_plain = json::array();
    for (const char byte : docx) {
        docx_plain.push_back(static_cast<unsigned char>(byte));
    }
    // Text that looks like Markdown is escaped, so "1. Intro" comes back as "1\. Intro", while a
    // Markdown source is kept as is. Only the DOCX imports answer a notice; every text source
    // answers null.
    const Case cases[] = {
        {"plain text", source("notes.txt", "txt", "1. Intro", nullptr), "1\\. Intro", nullptr},
        {"a byte order mark", source("bom.txt", "txt", "\xEF\xBB\xBF# not a heading", nullptr),
         "\\# not a heading", nullptr},
        {"html", source("page.html", "html", "<h1>Title</h1><p>Some <b>bold</b> text</p>", nullptr),
         "# Title", nullptr},
        {"markdown", source("draft.md", "md", "## Kept as is\n", nullptr), "## Kept as is",
         nullptr},
        {"docx in the compact form", source("report.docx", "docx", nullptr, bytes_argument(docx)),
         "Quarterly heading", std::string(imports::kDocxNotice)},
        {"docx as a plain array", source("plain.docx", "docx", nullptr, docx_plain),
         "Body text here.", std::string(imports::kDocxNotice)},
    };
    Conversions conversions;
    for (const Case &c : cases) {
        const std::string job = std::string("import-") + c.name;
        const CommandResult result =
            conversions.call("import_source", {{"job", job}, {"source", c.source}});
        ASSERT_TRUE(result) << c.name << ": " << result.error();
        EXPECT_NE(result->at("markdown").get<std::string>().find(c.contains), std::string::npos)
            << c.name << ": " << result->at("markdown");
        EXPECT_EQ(result->at("notice"), c.notice) << c.name;
        const std::string name = c.source.at("name").get<std::string>();
        EXPECT_TRUE(conversions.events.wait_for("conversion-progress",
                                                progress(job, "Importing " + name + "…")))
            << c.name;
        EXPECT_FALSE(conversions.running(job)) << c.name;
    }
}

TEST(ImportSourceCommand, RecognizesAnImageSourceInTheOcrWorker) {
    namespace drawn = ocr::testing;
    // Draws one line of text into a 600×160 white picture and encodes it as PNG, so recognition
    // has known words to find.
    const std::vector<std::uint8_t> png = drawn::png_of(drawn::draw_text(
        "1. Harbour report", "DejaVu Sans 28", 600, 160, drawn::Background::White));
    ConversionSettings settings;
    ocr::WorkerSettings worker;
    // Recognition runs in the separate OCR worker program whose path the build supplies.
    worker.executable = QUORVELLO_OCR_WORKER;
    settings.recognize_text = ocr::worker_recognizer(worker);
    Conversions conversions(settings);
    const json image = source(
        "report.png", "image", nullptr,
        bytes_argument(std::string_view(reinterpret_cast<const char *>(png.data()), png.size())));
    const CommandResult result =
        conversions.call("import_source", {{"job", "ocr"}, {"source", image}, {"language", "eng"}});
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->at("markdown"), "1\\. Harbour report");
    EXPECT_EQ(result->at("notice"), std::string(imports::kImageNotice));
    EXPECT_TRUE(conversions.events.wait_for("conversion-progress",
                                            progress("ocr", "Importing report.png…")));
    const auto events = conversions.events.events();
    // At least one progress event reports recognition; only the start of its text is checked.
    EXPECT_TRUE(std::ranges::any_of(events, [](const auto &event) {
        return event.second.at("text").template get<std::string>().starts_with(
            "Recognizing text \xC2\xB7 ");
    }));
    EXPECT_FALSE(conversions.running("ocr"));
}

TEST(ImportSourceCommand, AnswersTheImportersSentences) {
    struct Case {
        const char *name;
        json source;
        const char *message;
    };
    // A source that carries an `error` is answered with that error. 500'001 bytes is one byte over
    // 500 kB (500'000). A DOCX without bytes gets the DOCX size sentence.
    const Case cases[] = {
        {"a source that could not be read",
         source("gone.docx", "unknown", nullptr, nullptr, "Could not read this file."),
         "Could not read this file."},
        {"a kind nobody imports", source("song.mp3", "mp3", nullptr, bytes_argument("ID3")),
         "Choose a DOCX, TXT or HTML file."},
        {"text over 500 kB", source("big.txt", "txt", std::string(500'001, 'a'), nullptr),
         "Import supports files up to 500 kB."},
        {"a docx without bytes", source("empty.docx", "docx", nullptr, nullptr),
         "DOCX import supports files up to 2 MiB."},
    };
    Conversions conversions;
    for (const Case &c : cases) {
        const CommandResult result =
            conversions.call("import_source", {{"job", "failing"}, {"source", c.source}});
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error(), c.message) << c.name;
        // A refused import leaves no job registered under its id.
        EXPECT_FALSE(conversions.running("failing")) << c.name;
    }
}

TEST(ImportSourceCommand, CancellingASlowImportAnswersCancelledAndFreesItsId) {
    ConversionSettings settings;
    settings.import_delay = kEndlessDelay;
    Conversions conversions(settings);
    const json text_source = source("notes.txt", "txt", "Kept text", nullptr);
    auto answer = conversions.start("import_source", {{"job", "slow"}, {"source", text_source}});
    ASSERT_TRUE(conversions.events.wait_for("conversion-progress",
                                            progress("slow", "Importing notes.txt…")));
    // Only the cancel below can end the wait: the delay is far longer than the test.
    EXPECT_EQ(answer.wait_for(0s), std::future_status::timeout);
    EXPECT_EQ(conversions.call("cancel_conversion", {{"job", "slow"}}).value(), true);
    EXPECT_EQ(answer.get().error(), "Conversion cancelled.");
    EXPECT_FALSE(conversions.running("slow"));
}

TEST(ImportSourceCommand, TheTimeLimitEndsASlowImport) {
    ConversionSettings settings;
    settings.import_delay = kEndlessDelay;
    settings.import_time_limit = 20ms;
    Conversions conversions(settings);
    const CommandResult result = conversions.call(
        "import_source", {{"job", "limited"}, {"source", source("a.txt", "txt", "a", nullptr)}});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Conversion timed out. Try a smaller document.");
    EXPECT_FALSE(conversions.running("limited"));
}

// Each refusal is one sentence, naming the command and the argument where the shape is wrong.
// Every case uses job "j", and the final accepted call with that id shows that no refused call
// kept it.
TEST(ConversionCommands, RefuseBadArgumentsWithOneSentence) {
    struct Case {
        const char *name;
        const char *command;
        json arguments;
        const char *message;
    };
    const json good_source = source("a.txt", "txt", "a", nullptr);
    // Export text must be `$bytes`, while preflight takes a plain string. In the bytes case, 256
    // does not fit in a byte, so the whole source is refused as not an import source.
    const Case cases[] = {
        {"export without a job id",
         "export_source",
         {{"text", bytes_argument("a")}, {"format", "md"}},
         "Command export_source is missing the argument \"job\"."},
        {"export text that is not bytes",
         "export_source",
         {{"job", "j"}, {"text", "a"}, {"format", "md"}},
         "Argument \"text\" of command export_source must be a byte array."},
        {"export text that is not UTF-8", "export_source", export_call("j", "\xFF\xFE", "md"),
         "The document text is not valid UTF-8."},
        {"an unknown format", "export_source", export_call("j", "a", "pdfx"),
         "Choose a supported output format."},
        {"an unknown paper",
         "export_source",
         {{"job", "j"}, {"text", bytes_argument("a")}, {"format", "docx"}, {"paper", "A3"}},
         "Choose A4 or Letter paper."},
        {"a paper that is not a string",
         "export_source",
         {{"job", "j"}, {"text", bytes_argument("a")}, {"format", "docx"}, {"paper", 4}},
         "Argument \"paper\" of command export_source must be a string."},
        {"preflight without a format",
         "export_preflight",
         {{"text", "a"}},
         "Command export_preflight is missing the argument \"format\"."},
        {"preflight of text that is not UTF-8",
         "export_preflight",
         {{"text", "\xC3"}, {"format", "md"}},
         "The document text is not valid UTF-8."},
        {"import without a source",
         "import_source",
         {{"job", "j"}},
         "Command import_source is missing the argument \"source\"."},
        {"a source that is not an object",
         "import_source",
         {{"job", "j"}, {"source", "a.txt"}},
         "Argument \"source\" of command import_source must be an object."},
        {"a source without a name",
         "import_source",
         {{"job", "j"}, {"source", {{"kind", "txt"}, {"text", "a"}}}},
         "Argument \"source\" of command import_source must be an import source."},
        {"a source whose text is a number",
         "import_source",
         {{"job", "j"}, {"source", source("a.txt", "txt", 5, nullptr)}},
         "Argument \"source\" of command import_source must be an import source."},
        {"a source whose bytes are not bytes",
         "import_source",
         {{"job", "j"}, {"source", source("a.docx", "docx", nullptr, json{1, 256})}},
         "Argument \"source\" of command import_source must be an import source."},
        {"an unknown language",
         "import_source",
         {{"job", "j"}, {"source", good_source}, {"language", "fra"}},
         "Choose a supported recognition language."},
        {"cancel without a job id", "cancel_conversion", json::object(),
         "Command cancel_conversion is missing the argument \"job\"."},
        {"cancel with a number",
         "cancel_conversion",
         {{"job", 3}},
         "Argument \"job\" of command cancel_conversion must be a string."},
    };
    Conversions conversions;
    for (const Case &c : cases) {
        const CommandResult result = conversions.call(c.command, c.arguments);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error(), c.message) << c.name;
        EXPECT_FALSE(conversions.running("j")) << c.name;
    }
    // "eng+chi_sim": languages joined by `+` are accepted together.
    const CommandResult accepted = conversions.call(
        "import_source", {{"job", "j"}, {"source", good_source}, {"language", "eng+chi_sim"}});
    EXPECT_TRUE(accepted) << accepted.error();
}

#ifdef QUORVELLO_MATHJAX_BUNDLE
// The DOCX must hold Office Math (`<m:oMath`), and the display fraction must become `<m:f>` rather
// than source text.
TEST(ExportSourceCommand, TypesetsDocxEquationsOnEachJobsOwnThread) {
    PreviewTypesetter typesetter(math::testing::bundle_script());
    Conversions conversions({}, &typesetter);
    const std::string text = "Inline $x^2 + y_1$ and\n\n$$\\frac{a}{b}$$\n";
    // Two jobs at once: each worker typesets on its own script context of the one engine.
    auto first = conversions.start("export_source", export_call("math-1", text, "docx"));
    auto second = conversions.start("export_source", export_call("math-2", text, "docx"));
    for (auto *answer : {&first, &second}) {
        const CommandResult result = answer->get();
        ASSERT_TRUE(result) << result.error();
        const auto &bytes = result->at("bytes").get_binary();
        auto parts = zip::docx_parts(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        ASSERT_TRUE(parts.has_value());
        const std::string &document = (*parts)["word/document.xml"];
        EXPECT_NE(document.find("<m:oMath"), std::string::npos);
        EXPECT_NE(document.find("<m:f>"), std::string::npos) << "the fraction is Office Math";
    }
}
#endif

// The delays are read only when a scripted-dialogs path is given, and only as a plain decimal from
// 0 to 600000 ms. Empty text, a sign, a unit, 600001, or a number too large to parse all give 0.
// The time limits keep their defaults whatever the input, 180'000 ms (three minutes) for imports.
TEST(ConversionSettings, TheTestDelaysNeedTheScriptedDialogsAndACleanNumber) {
    struct Case {
        const char *dialogs;
        const char *export_delay;
        const char *import_delay;
        std::chrono::milliseconds expected_export;
        std::chrono::milliseconds expected_import;
    };
    const Case cases[] = {
        {nullptr, "1500", nullptr, 0ms, 0ms},
        {nullptr, nullptr, "1500", 0ms, 0ms},
        {"/tmp/script.json", nullptr, nullptr, 0ms, 0ms},
        {"/tmp/script.json", "1500", nullptr, 1500ms, 0ms},
        {"/tmp/script.json", nullptr, "2500", 0ms, 2500ms},
        {"/tmp/script.json", "1500", "2500", 1500ms, 2500ms},
        {"/tmp/script.json", "600000", "600000", 600'000ms, 600'000ms},
        {"/tmp/script.json", "600001", "600001", 0ms, 0ms},
        {"/tmp/script.json", "", "", 0ms, 0ms},
        {"/tmp/script.json", "-5", "-5", 0ms, 0ms},
        {"/tmp/script.json", "12ms", "12ms", 0ms, 0ms},
        {"/tmp/script.json", "99999999999999999999999", "99999999999999999999999", 0ms, 0ms},
    };
    for (const Case &c : cases) {
        const ConversionSettings settings =
            conversion_settings(c.dialogs, c.export_delay, c.import_delay);
        const std::string label = std::string(c.dialogs ? c.dialogs : "(unset)") + " " +
                                  (c.export_delay ? c.export_delay : "(unset)") + " " +
                                  (c.import_delay ? c.import_delay : "(unset)");
        EXPECT_EQ(settings.export_delay, c.expected_export) << label;
        EXPECT_EQ(settings.import_delay, c.expected_import) << label;
        EXPECT_EQ(settings.export_time_limit, jobs::kExportTimeLimit);
        EXPECT_EQ(settings.import_time_limit, 180'000ms);
    }
}

} // namespace
} // namespace quorvello::host::commands
