/*
 * Drives the host's output and import commands through a real dispatcher and a two-thread worker
 * pool against temporary folders, checking both the JSON each command returns and the files left
 * on disk. Each test scripts the answers of a recording dialog provider, sends commands by name
 * through the fixture's call(), and then inspects the recorded dialog requests for kinds, filters,
 * default names and modes. One HostState is shared by all commands in a test, so a folder picked
 * or an export prepared in one call is seen by later calls. Tests rely on answers being used in
 * order, and once the script is used up the next dialog fails, which several tests use to reach
 * the provider's error path.
 */
#include "engine/text/base64.h"
#include "host/channel/dispatcher.h"
#include "host/commands/command_context.h"
#include "platform/scripted_dialogs.h"
#include "platform/tests/small_mount.h"
#include "platform/tests/temp_folder.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvello::host::commands {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using platform::DialogKind;
using platform::ScriptedAnswer;
using platform::testing::names_in;
using platform::testing::read_bytes;

/// Scripted dialogs that also keep every request shown, so the tests can check titles,
/// filters, default names and selection modes.
class RecordingDialogs final : public platform::Dialogs {
public:
    // Replaces the whole queue of answers, so answers left over from an earlier script are
    // dropped. The lock is needed because show() runs on worker threads while the test thread
    // scripts.
    void script(std::vector<ScriptedAnswer> answers) {
        std::lock_guard lock(m_mutex);
        m_script = std::make_unique<platform::ScriptedDialogs>(std::move(answers));
    }

    // Records the request before asking the script, so even a request the script cannot answer
    // still shows up in requests().
    std::expected<platform::DialogChoice, std::string>
    show(const platform::DialogRequest &request) override {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
        return m_script->show(request);
    }

    // Returns a copy taken under the lock, so the test can read it while workers may still append.
    std::vector<platform::DialogRequest> requests() {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    std::mutex m_mutex;
    // Starts with an empty script, so a command that shows a dialog before script() is called gets
    // the provider's failure, which ExportPassesOnAFailingDialog relies on.
    std::unique_ptr<platform::ScriptedDialogs> m_script =
        std::make_unique<platform::ScriptedDialogs>(std::vector<ScriptedAnswer>{});
    std::vector<platform::DialogRequest> m_requests;
};

// Builds one scripted reply. std::nullopt stands for a cancelled dialog, and the cancel tests
// expect a JSON null result from it.
ScriptedAnswer answer(DialogKind kind, std::optional<std::vector<fs::path>> paths) {
    return ScriptedAnswer{kind, std::move(paths)};
}

// Wraps raw bytes the way commands take binary arguments: an object whose "$bytes" key holds the
// base64 text.
json bytes_value(std::string_view bytes) {
    return {{"$bytes", text::encode_base64(bytes)}};
}

// Turns a JSON binary value back into a string so it can be compared with literal bytes.
// get_binary throws if the value is not binary.
std::string binary_text(const json &value) {
    const auto &bytes = value.get_binary();
    return {bytes.begin(), bytes.end()};
}

/// The output commands behind the real dispatcher and worker pool, over real folders.
class OutputCommands : public ::testing::Test {
protected:
    // Two workers let commands run off the test thread. create() is unwrapped with value(), which
    // throws and fails the fixture if the dispatcher cannot be built. The "out" subfolder holds
    // only what commands write.
    OutputCommands()
        : m_pool(2),
          m_dispatcher(channel::Dispatcher::create(output_commands(m_context), m_pool).value()) {
        fs::create_directory(m_folder.path() / "out");
    }

    // Blocks the test thread until the dispatcher reports the result. Capturing the promise by
    // reference is sound because get() does not return before the callback has set it.
    channel::CommandResult call(std::string_view name, const json &arguments = json::object()) {
        std::promise<channel::CommandResult> promise;
        m_dispatcher.dispatch(name, arguments, [&](channel::CommandResult result) {
            promise.set_value(std::move(result));
        });
        return promise.get_future().get();
    }

    // Uses the same three argument keys as convert(); only the command name differs.
    channel::CommandResult export_bytes(std::string_view format, std::string_view name,
                                        std::string_view bytes) {
        return call("export_document",
                    {{"format", format}, {"name", name}, {"bytes", bytes_value(bytes)}});
    }

    channel::CommandResult convert(std::string_view format, std::string_view name,
                                   std::string_view bytes) {
        return call("write_conversion_output",
                    {{"format", format}, {"name", name}, {"bytes", bytes_value(bytes)}});
    }

    // Scripts a single folder answer and returns the stored path. EXPECT is used instead of ASSERT
    // because gtest ASSERT macros only work in void functions, so a failure yields an empty path.
    fs::path pick_out(const fs::path &folder) {
        m_dialogs.script({answer(DialogKind::Folder, std::vector<fs::path>{folder})});
        const auto picked = call("pick_output_directory");
        EXPECT_TRUE(picked.has_value()) << picked.error();
        return picked ? fs::path(picked->get<std::string>()) : fs::path();
    }

    // Throws from inside the guarded output-directory state and swallows the exception.
    // ABrokenOutputFolderLockIsBusy expects later users of that state to report it as busy. The
    // explicit int return type gives with() a concrete result to discard.
    void poison_output_directory() {
        try {
            (void)m_state.output_directory.with(
                [](OutputDirectory &) -> int { throw std::runtime_error("failed inside"); });
        } catch (const std::runtime_error &) {
        }
    }

    fs::path out() const { return m_folder.path() / "out"; }

    // Members are built in declaration order: the context needs the state and dialogs already
    // built, and the dispatcher needs both context and pool, so reordering these lines would hand
    // out references to unconstructed objects. Destruction runs in reverse, so the dispatcher goes
    // first.
    platform::testing::TempFolder m_folder;
    HostState m_state;
    RecordingDialogs m_dialogs;
    CommandContext m_context{m_state, m_dialogs, [] {}};
    channel::WorkerPool m_pool;
    channel::Dispatcher m_dispatcher;
};

// --- export_document

TEST_F(OutputCommands, ExportAsksForTheDefaultNameAndWritesTheFile) {
    // The source name "notes.md" is expected to become "notes-export.pdf": the last extension is
    // dropped, "-export" is appended and the format's extension is added, as the request check
    // below confirms.
    const fs::path target = out() / "notes-export.pdf";
    m_dialogs.script({answer(DialogKind::Save, std::vector<fs::path>{target})});
    const auto saved = export_bytes("pdf", "notes.md", "%PDF-1.7 bytes");
    ASSERT_TRUE(saved.has_value()) << saved.error();
    EXPECT_EQ(*saved, target.string());
    EXPECT_EQ(read_bytes(target), "%PDF-1.7 bytes");
    EXPECT_EQ(names_in(out()), std::vector<std::string>{"notes-export.pdf"});

    const auto requests = m_dialogs.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, DialogKind::Save);
    EXPECT_EQ(requests[0].default_name, "notes-export.pdf");
    ASSERT_EQ(requests[0].filters.size(), 1u);
    EXPECT_EQ(requests[0].filters[0].name, "PDF");
    EXPECT_EQ(requests[0].filters[0].extensions, std::vector<std::string>{"pdf"});
    // With overwrite confirmation off, a clash with an existing file is refused by the command
    // itself, as ExportingTwiceToTheSameNameKeepsTheFirstFile shows.
    EXPECT_FALSE(requests[0].confirm_overwrite);
}

TEST_F(OutputCommands, ExportDefaultNamesAndFiltersFollowTheFormat) {
    struct Case {
        std::string format, name, default_name, filter, extension;
    };
    // The rows show the naming rules. A name without an extension is kept whole ("pdf-review").
    // Only the last extension is dropped ("a.b.md" keeps "a.b"). An empty name becomes "Untitled".
    // "images" is saved as a zip.
    const std::vector<Case> cases{
        {"md", "notes.md", "notes-export.md", "MD", "md"},
        {"txt", "notes.md", "notes-export.txt", "TXT", "txt"},
        {"html", "pdf-review", "pdf-review-export.html", "HTML", "html"},
        {"docx", "a.b.md", "a.b-export.docx", "DOCX", "docx"},
        {"xlsx", "", "Untitled-export.xlsx", "XLSX", "xlsx"},
        {"pptx", "deck.md", "deck-export.pptx", "PPTX", "pptx"},
        {"json", "conversion-report", "conversion-report-export.json", "JSON", "json"},
        {"images", "pages.md", "pages-export.zip", "ZIP", "zip"},
    };
    // Each round cancels the dialog, so the command returns JSON null and its only effect is the
    // recorded request.
    for (const Case &row : cases) {
        m_dialogs.script({answer(DialogKind::Save, std::nullopt)});
        const auto cancelled = export_bytes(row.format, row.name, "x");
        ASSERT_TRUE(cancelled.has_value()) << row.format << ": " << cancelled.error();
        EXPECT_TRUE(cancelled->is_null()) << row.format;
        // back() is this round's request, since each round shows exactly one dialog.
        const auto request = m_dialogs.requests().back();
        EXPECT_EQ(request.default_name, row.default_name) << row.format;
        ASSERT_EQ(request.filters.size(), 1u);
        EXPECT_EQ(request.filters[0].name, row.filter) << row.format;
        EXPECT_EQ(request.filters[0].extensions, std::vector<std::string>{row.extension});
    }
    EXPECT_TRUE(names_in(out()).empty());
}

TEST_F(OutputCommands, ExportingTwiceToTheSameNameKeepsTheFirstFile) {
    const fs::path target = out() / "notes-export.md";
    // Both answers pick the same path. The second export must be refused and must leave the first
    // file's bytes in place.
    m_dialogs.script({answer(DialogKind::Save, std::vector<fs::path>{target}),
                      answer(DialogKind::Save, std::vector<fs::path>{target})});
    ASSERT_TRUE(export_bytes("md", "notes.md", "first").has_value());
    const auto again = export_bytes("md", "notes.md", "second");
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error(), "A file with that name already exists. Choose a different filename.");
    EXPECT_EQ(read_bytes(target), "first");
    EXPECT_EQ(names_in(out()), std::vector<std::string>{"notes-export.md"});
}

TEST_F(OutputCommands, ExportNamesMustEndInTheExactExtension) {
    // The extension check is exact and case-sensitive. Upper or mixed case, a missing extension,
    // and a ".pdf" that is not the final extension are all refused with the same message.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"report.PDF", "Choose a filename ending in .pdf."},
        {"report.Pdf", "Choose a filename ending in .pdf."},
        {"report", "Choose a filename ending in .pdf."},
        {"report.pdf.txt", "Choose a filename ending in .pdf."},
    };
    for (const auto &[name, message] : cases) {
        m_dialogs.script({answer(DialogKind::Save, std::vector<fs::path>{out() / name})});
        const auto refused = export_bytes("pdf", "report.md", "%PDF");
        ASSERT_FALSE(refused.has_value()) << name;
        EXPECT_EQ(refused.error(), message) << name;
    }
    // The images format is checked against ".zip", its saved extension, not against the format
    // name.
    m_dialogs.script({answer(DialogKind::Save, std::vector<fs::path>{out() / "pages.ZIP"})});
    EXPECT_EQ(export_bytes("images", "a.md", "PK").error(), "Choose a filename ending in .zip.");
    EXPECT_TRUE(names_in(out()).empty());
}

TEST_F(OutputCommands, ExportRefusesUnknownFormatsAndHugeBytesBeforeAnyDialog) {
    // Format names are case-sensitive too: "PDF" is unknown even though "pdf" works.
    EXPECT_EQ(export_bytes("rtf", "a.md", "x").error(), "Choose a supported output format.");
    EXPECT_EQ(export_bytes("PDF", "a.md", "x").error(), "Choose a supported output format.");
    // One byte over 16 MiB (16 × 1,048,576 + 1 = 16,777,217 bytes) is refused before any dialog is
    // shown, as the empty request list below confirms.
    const std::string huge(16 * 1'048'576 + 1, 'x');
    EXPECT_EQ(export_bytes("md", "a.md", huge).error(),
              "Unsupported format or export exceeds 16 MiB.");
    EXPECT_TRUE(m_dialogs.requests().empty());
}

TEST_F(OutputCommands, ExportIntoAMissingFolderIsNotSaved) {
    // The "gone" folder is never created, so the write fails after the dialog has returned a path.
    m_dialogs.script(
        {answer(DialogKind::Save, std::vector<fs::path>{out() / "gone" / "a-export.md"})});
    EXPECT_EQ(export_bytes("md", "a.md", "x").error(),
              "Export was not saved. Check folder permissions and free space.");
}

TEST_F(OutputCommands, ExportOntoAFullDiskOrReadOnlyFolderLeavesNothing) {
    using platform::testing::MountAccess;
    using platform::testing::SmallMount;
    // Each tmpfs mount holds 64 KiB, so a 1 MiB export cannot fit in "full", and "locked" refuses
    // any write. The test is skipped where such mounts cannot be made.
    const auto full = SmallMount::mount(out() / "full", 64 * 1024, MountAccess::ReadWrite);
    const auto locked = SmallMount::mount(out() / "locked", 64 * 1024, MountAccess::ReadOnly);
    if (!full || !locked) {
        GTEST_SKIP() << "small tmpfs folders cannot be mounted here";
    }
    m_dialogs.script(
        {answer(DialogKind::Save, std::vector<fs::path>{full->path() / "a-export.md"}),
         answer(DialogKind::Save, std::vector<fs::path>{locked->path() / "a-export.md"})});
    const std::string megabyte(1'048'576, 'x');
    EXPECT_EQ(export_bytes("md", "a.md", megabyte).error(),
              "Export was not saved. Check folder permissions and free space.");
    EXPECT_EQ(export_bytes("md", "a.md", "x").error(),
              "Export was not saved. Check folder permissions and free space.");
    // A failed write must not leave a partial or empty file behind in either mount.
    EXPECT_TRUE(names_in(full->path()).empty());
    EXPECT_TRUE(names_in(locked->path()).empty());
}

TEST_F(OutputCommands, ExportPassesOnAFailingDialog) {
    // The script has no answer left: the provider's own sentence comes back.
    const auto failed = export_bytes("md", "a.md", "x");
    ASSERT_FALSE(failed.has_value());
    // Only a fragment is matched, since the wording comes from the scripted provider.
    EXPECT_NE(failed.error().find("save dialog"), std::string::npos) << failed.error();
}

// --- open_export_file, open_export_folder (refusals; launching is covered end to end)

TEST_F(OutputCommands, APreparedExportIsSavedFromTheHostAndCanBeSavedAgainUntilReleased) {
    // keep() stores the format and bytes on the host and returns an id. Only that id travels in
    // the JSON to save_prepared_export.
    const std::string id = m_state.prepared_exports
                               .with([](PreparedExports &prepared) {
                                   return prepared.keep({"html", {'<', 'p', '>', 'h', 'i'}});
                               })
                               .value();
    const fs::path cancelled_then_saved = out() / "notes-export.html";
    m_dialogs.script({answer(DialogKind::Save, std::nullopt),
                      answer(DialogKind::Save, std::vector<fs::path>{cancelled_then_saved})});
    const json save = {{"result", id}, {"name", "notes.md"}};
    // The first answer cancels, giving null, and the prepared export survives, so the second call
    // can still save it.
    EXPECT_EQ(call("save_prepared_export", save).value(), nullptr);
    EXPECT_EQ(call("save_prepared_export", save).value(), cancelled_then_saved.string());
    EXPECT_EQ(read_bytes(cancelled_then_saved), "<p>hi");
    // The default name follows the same rule as export_document, built from the "name" argument
    // and the stored format.
    EXPECT_EQ(m_dialogs.requests().back().default_name, "notes-export.html");

    // After release the id no longer resolves, and the command refuses without showing a dialog.
    EXPECT_EQ(call("release_prepared_export", {{"result", id}}).value(), nullptr);
    const auto gone = call("save_prepared_export", save);
    ASSERT_FALSE(gone.has_value());
    EXPECT_EQ(gone.error(), "This export is no longer available. Export again.");
    EXPECT_EQ(m_dialogs.requests().size(), 2u) << "no dialog for an export that is gone";
}

TEST(PreparedExports, KeepsTheNewestFourAndHandsOutBytesThatOutliveTheirEntry) {
    PreparedExports prepared;
    std::vector<std::string> ids;
    // Five entries are kept here, so the oldest (ids[0]) is evicted and only the newest four
    // remain.
    for (std::uint8_t n = 0; n < 5; ++n) {
        ids.push_back(prepared.keep({"md", {n}}));
    }
    EXPECT_EQ(prepared.find(ids[0]), nullptr);
    // The handle from find() keeps the bytes alive: after release removes the entry, second->bytes
    // still holds {1}.
    const auto second = prepared.find(ids[1]);
    ASSERT_NE(second, nullptr);
    prepared.release(ids[1]);
    EXPECT_EQ(prepared.find(ids[1]), nullptr);
    EXPECT_EQ(second->bytes, std::vector<std::uint8_t>{1});
    EXPECT_EQ(prepared.find(ids[4])->bytes, std::vector<std::uint8_t>{4});
    // A new id made after an eviction still differs from the evicted one.
    EXPECT_NE(prepared.keep({"md", {}}), ids[0]) << "ids are never reused";
}

TEST_F(OutputCommands, OpeningAnExportThatIsNoLongerThereOrNotOursIsRefused) {
    // The file is written and then removed, so this path names a file that no longer exists.
    const fs::path exported = m_folder.write("out/notes-export.pdf", "%PDF");
    fs::remove(exported);
    const fs::path folder_named_pdf = out() / "folder.pdf";
    fs::create_directory(folder_named_pdf);
    const fs::path link = out() / "link.pdf";
    fs::create_symlink(m_folder.write("real.pdf", "%PDF"), link);
    const fs::path upper = m_folder.write("out/REPORT.PDF", "%PDF");
    const fs::path program = m_folder.write("out/run.sh", "#!/bin/sh\n");
    const fs::path bare = m_folder.write("out/README", "x");

    // Paths that are not an existing regular file (gone, a directory, a symlink even to a real
    // file, or empty) get the "no longer available" message. Existing files whose extension is not
    // an exact export extension get the "Only ... export files" message.
    const std::vector<std::pair<fs::path, std::string>> cases{
        {exported, "The exported file is no longer available."},
        {folder_named_pdf, "The exported file is no longer available."},
        {link, "The exported file is no longer available."},
        {"", "The exported file is no longer available."},
        {upper, "Only Quorvello export files can be opened from this history."},
        {program, "Only Quorvello export files can be opened from this history."},
        {bare, "Only Quorvello export files can be opened from this history."},
    };
    // Both commands are expected to apply the same checks to the same paths.
    for (const std::string_view command : {"open_export_file", "open_export_folder"}) {
        for (const auto &[path, message] : cases) {
            const auto refused = call(command, {{"path", path.string()}});
            ASSERT_FALSE(refused.has_value()) << command << " " << path;
            EXPECT_EQ(refused.error(), message) << command << " " << path;
        }
    }
    // A missing "path" argument is reported by its name together with the command's name.
    EXPECT_EQ(call("open_export_file", json::object()).error(),
              "Command open_export_file is missing the argument \"path\".");
}

// --- pick_output_directory and write_conversion_output

TEST_F(OutputCommands, PickingAFolderStoresItsCanonicalPath) {
    // Picking through a symlinked folder stores the resolved canonical path, not the link.
    fs::create_directory_symlink(out(), m_folder.path() / "via-link");
    const fs::path picked = pick_out(m_folder.path() / "via-link");
    EXPECT_EQ(picked, fs::canonical(out()));
    const auto requests = m_dialogs.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, DialogKind::Folder);
    EXPECT_TRUE(requests[0].filters.empty());

    // Conversion writes "<stem>-converted.<ext>" into the stored folder and returns the full
    // canonical path.
    const auto written = convert("md", "notes.md", "# Notes");
    ASSERT_TRUE(written.has_value()) << written.error();
    EXPECT_EQ(*written, (fs::canonical(out()) / "notes-converted.md").string());
    EXPECT_EQ(read_bytes(out() / "notes-converted.md"), "# Notes");
}

TEST_F(OutputCommands, PickingAFolderCanBeCancelledOrRefused) {
    const fs::path file = m_folder.write("plain.txt", "x");
    // There are three answers: a cancel, a regular file, and a folder that does not exist. Each
    // gives a distinct result, and none of them stores a folder.
    m_dialogs.script({answer(DialogKind::Folder, std::nullopt),
                      answer(DialogKind::Folder, std::vector<fs::path>{file}),
                      answer(DialogKind::Folder, std::vector<fs::path>{out() / "missing"})});
    const auto cancelled = call("pick_output_directory");
    ASSERT_TRUE(cancelled.has_value());
    EXPECT_TRUE(cancelled->is_null());
    EXPECT_EQ(call("pick_output_directory").error(), "Choose an output folder.");
    EXPECT_EQ(call("pick_output_directory").error(), "The output folder is unavailable.");
    // Nothing was stored by any of them.
    EXPECT_EQ(convert("md", "a.md", "x").error(), "Choose an output folder first.");
    // A dialog that cannot be shown.
    EXPECT_EQ(call("pick_output_directory").error(), "The folder picker could not be opened.");
}

TEST_F(OutputCommands, ConvertingTheSameSourceTwiceIsRefusedTheSecondTime) {
    // pick_out stores out(), so the conversions write there.
    pick_out(out());
    ASSERT_TRUE(convert("md", "notes.md", "first").has_value());
    const auto again = convert("md", "notes.md", "second");
    ASSERT_FALSE(again.has_value());
    // Converting the same source name again maps to the same output name and is refused. The first
    // file's bytes remain.
    EXPECT_EQ(again.error(), "An output with that name already exists. Choose another folder.");
    EXPECT_EQ(read_bytes(out() / "notes-converted.md"), "first");
    EXPECT_EQ(names_in(out()), std::vector<std::string>{"notes-converted.md"});
}

TEST_F(OutputCommands, ConversionOutputNames) {
    pick_out(out());
    // The rows show the naming rules. A name with no usable stem ("...md") falls back to
    // "Document". ':' and tab become '_'. The output extension follows the format rather than the
    // source ("tab\tname.pdf" as txt gives ".txt"). images give ".zip".
    const std::vector<std::tuple<std::string, std::string, std::string>> cases{
        {"...md", "md", "Document-converted.md"},
        {"a:b.docx", "docx", "a_b-converted.docx"},
        {"tab\tname.pdf", "txt", "tab_name-converted.txt"},
        {"scan.png", "images", "scan-converted.zip"},
        {"sheet.xlsx", "json", "sheet-converted.json"},
    };
    for (const auto &[name, format, expected] : cases) {
        const auto written = convert(format, name, "x");
        ASSERT_TRUE(written.has_value()) << name << ": " << written.error();
        EXPECT_EQ(fs::path(written->get<std::string>()).filename(), expected) << name;
    }
    // Conversion also refuses unknown formats. Its 16 MiB limit has its own message, and the
    // oversized output file must not exist afterwards.
    EXPECT_EQ(convert("rtf", "a.md", "x").error(), "Choose a supported output format.");
    const std::string huge(16 * 1'048'576 + 1, 'x');
    EXPECT_EQ(convert("md", "big.md", huge).error(), "Output exceeds 16 MiB.");
    EXPECT_FALSE(fs::exists(out() / "big-converted.md"));
}

TEST_F(OutputCommands, AFolderRemovedOrRenamedAfterPickingIsNoLongerAvailable) {
    const fs::path chosen = m_folder.path() / "chosen";
    fs::create_directory(chosen);
    pick_out(chosen);
    // The stored path is not followed across a rename, so nothing is written into the renamed
    // folder.
    fs::rename(chosen, m_folder.path() / "renamed");
    EXPECT_EQ(convert("md", "a.md", "x").error(), "The output folder is no longer available.");
    EXPECT_TRUE(names_in(m_folder.path() / "renamed").empty());
    // The folder is removed and later replaced by a file. Each case reports the folder as no
    // longer available.
    fs::remove(m_folder.path() / "renamed");
    EXPECT_EQ(convert("md", "a.md", "x").error(), "The output folder is no longer available.");
    // A file now in its place is not a folder either.
    m_folder.write("chosen", "file");
    EXPECT_EQ(convert("md", "a.md", "x").error(), "The output folder is no longer available.");
}

TEST_F(OutputCommands, ConversionOntoAFullDiskOrReadOnlyFolderLeavesNothing) {
    using platform::testing::MountAccess;
    using platform::testing::SmallMount;
    // These are the same mounts as in the export test. Here a folder is picked before each
    // conversion, and the failure message differs from the export one.
    const auto full = SmallMount::mount(out() / "full", 64 * 1024, MountAccess::ReadWrite);
    const auto locked = SmallMount::mount(out() / "locked", 64 * 1024, MountAccess::ReadOnly);
    if (!full || !locked) {
        GTEST_SKIP() << "small tmpfs folders cannot be mounted here";
    }
    pick_out(full->path());
    EXPECT_EQ(convert("md", "a.md", std::string(1'048'576, 'x')).error(),
              "Output could not be saved. Check folder permissions and free space.");
    EXPECT_TRUE(names_in(full->path()).empty());
    pick_out(locked->path());
    EXPECT_EQ(convert("md", "a.md", "x").error(),
              "Output could not be saved. Check folder permissions and free space.");
    EXPECT_TRUE(names_in(locked->path()).empty());
}

TEST_F(OutputCommands, ABrokenOutputFolderLockIsBusy) {
    // The state is poisoned after a successful pick. Both a conversion and a new pick then report
    // busy, and nothing is written.
    pick_out(out());
    poison_output_directory();
    EXPECT_EQ(convert("md", "a.md", "x").error(), "The output folder is busy.");
    m_dialogs.script({answer(DialogKind::Folder, std::vector<fs::path>{out()})});
    EXPECT_EQ(call("pick_output_directory").error(), "The output folder is busy.");
    EXPECT_TRUE(names_in(out()).empty());
}

// --- pick_import_source and pick_conversion_sources

TEST_F(OutputCommands, ImportPickerReadsOneSource) {
    // The leading bytes of this file are expected to be left out of the returned text, which comes
    // back as "# Notes". Text sources carry "text" with "bytes" null, and the kind comes from the
    // extension.
    const fs::path notes = m_folder.write("in/notes.md", "\xEF\xBB\xBF\xEF\xBB\xBF# Notes");
    // The uppercase ".DOCX" still gives kind "docx", so import kind detection ignores letter case,
    // unlike export names.
    const fs::path docx = m_folder.write("in/Report.DOCX", std::string("PK\x03\x04", 4));
    m_dialogs.script({answer(DialogKind::Open, std::vector<fs::path>{notes}),
                      answer(DialogKind::Open, std::vector<fs::path>{docx}),
                      answer(DialogKind::Open, std::nullopt)});
    const auto text = call("pick_import_source");
    ASSERT_TRUE(text.has_value()) << text.error();
    EXPECT_EQ(*text, (json{{"name", "notes.md"},
                           {"kind", "md"},
                           {"text", "# Notes"},
                           {"bytes", nullptr},
                           {"error", nullptr}}));
    const auto binary = call("pick_import_source");
    ASSERT_TRUE(binary.has_value()) << binary.error();
    EXPECT_EQ((*binary)["kind"], "docx");
    EXPECT_TRUE((*binary)["text"].is_null());
    // Binary sources come back as a JSON binary value in "bytes", with "text" null.
    EXPECT_EQ(binary_text((*binary)["bytes"]), std::string("PK\x03\x04", 4));
    // The third answer cancels, so the command returns null.
    EXPECT_TRUE(call("pick_import_source")->is_null());

    // Only the first request is checked here.
    const auto request = m_dialogs.requests().front();
    EXPECT_EQ(request.kind, DialogKind::Open);
    ASSERT_EQ(request.filters.size(), 1u);
    EXPECT_EQ(request.filters[0].name, "Import documents");
    EXPECT_EQ(
        request.filters[0].extensions,
        (std::vector<std::string>{"md", "markdown", "mdown", "txt", "html", "htm", "docx", "pdf",
                                  "xlsx", "pptx", "png", "jpg", "jpeg", "webp", "bmp"}));
}

TEST_F(OutputCommands, ImportPickerFailuresAreTheCommandsError) {
    // This text file is expected to fail the UTF-8 check and be refused with its own message.
    const fs::path latin = m_folder.write("in/latin.txt", "caf\xE9");
    // One byte over 2 MiB (2,097,153 bytes) gets the general read error rather than a
    // size-specific one.
    const fs::path large = m_folder.write("in/large.docx", std::string(2 * 1'048'576 + 1, 'x'));
    m_dialogs.script({answer(DialogKind::Open, std::vector<fs::path>{latin}),
                      answer(DialogKind::Open, std::vector<fs::path>{large})});
    EXPECT_EQ(call("pick_import_source").error(), "Choose a UTF-8 text file.");
    EXPECT_EQ(call("pick_import_source").error(),
              "Could not read this file. Check its size, format and permissions.");
    // The script is now used up, so the picker itself fails.
    EXPECT_EQ(call("pick_import_source").error(), "The file picker could not be opened.");
}

TEST_F(OutputCommands, NineFilesAreRefusedBeforeAnyIsRead) {
    // None of them exists: reading any would have produced entries, not this refusal.
    std::vector<fs::path> nine;
    for (int i = 0; i < 9; ++i) {
        nine.push_back(m_folder.path() / ("missing" + std::to_string(i) + ".md"));
    }
    // Nine paths exceed the 8-file batch limit. Since none of them exists, the refusal shows that
    // the count is checked before any file is read.
    m_dialogs.script({answer(DialogKind::OpenMultiple, nine)});
    EXPECT_EQ(call("pick_conversion_sources").error(), "Choose up to 8 files per batch.");
}

TEST_F(OutputCommands, EightFilesWithOneUnreadableGiveEightEntries) {
    std::vector<fs::path> eight;
    for (int i = 0; i < 7; ++i) {
        eight.push_back(
            m_folder.write("in/doc" + std::to_string(i) + ".md", "# " + std::to_string(i)));
    }
    // Inserting the missing file at index 3 shifts doc3 to doc6 into indices 4 to 7, so index 7
    // holds doc6.md.
    eight.insert(eight.begin() + 3, m_folder.path() / "in/deleted.pdf");
    m_dialogs.script({answer(DialogKind::OpenMultiple, eight)});
    const auto sources = call("pick_conversion_sources");
    ASSERT_TRUE(sources.has_value()) << sources.error();
    ASSERT_EQ(sources->size(), 8u);
    // An unreadable file yields an entry carrying its error and kind "unknown" instead of failing
    // the whole batch.
    EXPECT_EQ((*sources)[3], (json{{"name", "deleted.pdf"},
                                   {"kind", "unknown"},
                                   {"text", nullptr},
                                   {"bytes", nullptr},
                                   {"error", "Could not read this file. Check its size, format and "
                                             "permissions."}}));
    EXPECT_EQ((*sources)[0]["text"], "# 0");
    EXPECT_EQ((*sources)[7]["name"], "doc6.md");
    EXPECT_TRUE((*sources)[7]["error"].is_null());

    const auto request = m_dialogs.requests().front();
    EXPECT_EQ(request.kind, DialogKind::OpenMultiple);
    ASSERT_EQ(request.filters.size(), 1u);
    EXPECT_EQ(request.filters[0].name, "Convert documents");
    // The conversion filter lists 15 extensions, the same count as the import filter.
    EXPECT_EQ(request.filters[0].extensions.size(), 15u);
}

TEST_F(OutputCommands, ConversionPicksAreLimitedTo32MiB) {
    // Five picks of the same 8 MiB file total 40 MiB, above the 32 MiB batch limit. The same path
    // is counted once for each time it is picked.
    const fs::path large = m_folder.write("in/large.pdf", std::string(8 * 1'048'576, 'x'));
    m_dialogs.script({answer(DialogKind::OpenMultiple, std::vector<fs::path>(5, large)),
                      answer(DialogKind::OpenMultiple, std::nullopt)});
    EXPECT_EQ(call("pick_conversion_sources").error(),
              "The selected files exceed the 32 MiB batch limit.");
    // The cancel returns null. The script then runs out, and the picker fails.
    EXPECT_TRUE(call("pick_conversion_sources")->is_null());
    EXPECT_EQ(call("pick_conversion_sources").error(), "The file picker could not be opened.");
}

} // namespace
} // namespace quorvello::host::commands
