/*
 * Tests the document commands one at a time. new_document resets to the untitled draft,
 * open_document goes through the open dialog, reload_document rereads the session's file, and
 * document_changed compares it with the disk. Dialog answers are scripted, so each test lists the
 * answers its commands will ask for. Files live in a TempFolder created per test. The last test
 * drives open, edit, Save and Save As through a script file named in the environment.
 */
#include "host/documents/commands.h"

#include "host/documents/load.h"
#include "host/documents/messages.h"
#include "host/documents/opened_document.h"
#include "host/documents/save.h"
#include "host/documents/tests/test_folder.h"
#include "platform/scripted_dialogs.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdlib.h>

namespace quorvello::documents {
namespace {

namespace fs = std::filesystem;
using platform::DialogKind;
using platform::ScriptedAnswer;
using platform::ScriptedDialogs;
using testing::read_bytes;
using testing::TempFolder;
using testing::write_bytes;

using Paths = std::vector<fs::path>;

class DocumentCommands : public ::testing::Test {
protected:
    // Uses EXPECT rather than ASSERT so it can return a value; on a failed load the test carries
    // on with an empty draft and fails at a later check.
    Session loaded(const fs::path &file) {
        auto session = load_document(file);
        EXPECT_TRUE(session.has_value());
        return session.value_or(Session{});
    }
    TempFolder m_folder;
};

TEST_F(DocumentCommands, NewDocumentIsTheEmptyUntitledDraft) {
    // Starts from a session that looks saved, so every field visibly falls back to the draft's
    // value.
    Session session{"text", "text", fs::path("/x.md")};
    new_document(session);
    EXPECT_EQ(session.text, "");
    EXPECT_EQ(session.disk_bytes, "");
    EXPECT_FALSE(session.path.has_value());
    // A draft's reply has dirty false because its empty text equals its empty disk bytes, and a
    // null id because there is no path.
    EXPECT_EQ(
        opened_document(session),
        (nlohmann::json{
            {"name", "Untitled.md"}, {"text", ""}, {"dirty", false}, {"document_id", nullptr}}));
}

TEST_F(DocumentCommands, OpenAsksForOneMarkdownFileAndLoadsIt) {
    // CRLF content stays as it is in the session's text; only the reply converts it.
    write_bytes(m_folder / "notes.md", "# Notes\r\n");
    ScriptedDialogs dialogs({ScriptedAnswer{DialogKind::Open, Paths{m_folder / "notes.md"}}});
    auto opened = open_document(dialogs);
    ASSERT_TRUE(opened.has_value()) << opened.error();
    ASSERT_TRUE(opened->has_value());
    EXPECT_EQ((*opened)->text, "# Notes\r\n");
    EXPECT_EQ(*(*opened)->path, m_folder / "notes.md");
    // The open dialog accepts four extensions, while the save dialog offers only "md".
    const auto request = open_dialog_request();
    EXPECT_EQ(request.kind, DialogKind::Open);
    ASSERT_EQ(request.filters.size(), 1U);
    EXPECT_EQ(request.filters[0].name, "Markdown");
    EXPECT_EQ(request.filters[0].extensions,
              (std::vector<std::string>{"md", "markdown", "mdown", "txt"}));
}

TEST_F(DocumentCommands, SaveDialogOffersMarkdownAndUntitledName) {
    const auto request = save_dialog_request();
    EXPECT_EQ(request.kind, DialogKind::Save);
    EXPECT_EQ(request.default_name, "Untitled.md");
    ASSERT_EQ(request.filters.size(), 1U);
    EXPECT_EQ(request.filters[0].name, "Markdown");
    EXPECT_EQ(request.filters[0].extensions, std::vector<std::string>{"md"});
}

TEST_F(DocumentCommands, OpenCancelledGivesNothing) {
    // A nullopt answer stands for a cancel: success, but no session.
    ScriptedDialogs dialogs({ScriptedAnswer{DialogKind::Open, std::nullopt}});
    auto opened = open_document(dialogs);
    ASSERT_TRUE(opened.has_value());
    EXPECT_FALSE(opened->has_value());
}

TEST_F(DocumentCommands, OpenOfABadFileGivesTheLoadSentence) {
    // A folder named like a document passes the dialog and is then refused by the load.
    fs::create_directory(m_folder / "folder.md");
    ScriptedDialogs dialogs({ScriptedAnswer{DialogKind::Open, Paths{m_folder / "folder.md"}}});
    auto opened = open_document(dialogs);
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error(), kNotRegularFileMessage);
}

TEST_F(DocumentCommands, ReloadOfADraftIsRefused) {
    // A draft has no file to reread, so the refusal leaves its text alone.
    Session session{"draft", "", std::nullopt};
    auto reloaded = reload_document(session);
    ASSERT_FALSE(reloaded.has_value());
    EXPECT_EQ(reloaded.error(), kReloadDraftMessage);
    EXPECT_EQ(session.text, "draft");
}

TEST_F(DocumentCommands, ReloadReplacesTheSessionWithTheDiskContent) {
    write_bytes(m_folder / "a.md", "one\n");
    Session session = loaded(m_folder / "a.md");
    // An unsaved edit is dropped without asking: reload takes the disk content over it.
    session.text = "unsaved edit\n";
    write_bytes(m_folder / "a.md", "two\r\n");
    auto reloaded = reload_document(session);
    ASSERT_TRUE(reloaded.has_value()) << reloaded.error();
    // The reply shows LF, while the session keeps the file's CRLF bytes in both text and
    // disk_bytes.
    EXPECT_EQ((*reloaded)["text"], "two\n");
    EXPECT_EQ((*reloaded)["dirty"], false);
    EXPECT_EQ(session.text, "two\r\n");
    EXPECT_EQ(session.disk_bytes, "two\r\n");
}

TEST_F(DocumentCommands, FailedReloadLeavesTheSessionAsItWas) {
    write_bytes(m_folder / "a.md", "one\n");
    Session session = loaded(m_folder / "a.md");
    session.text = "edit";
    // One byte over the limit makes the reload fail at the size check, and neither the edit nor
    // the old disk bytes may be touched.
    write_bytes(m_folder / "a.md", std::string(kMaxDocumentBytes + 1, 'x'));
    auto reloaded = reload_document(session);
    ASSERT_FALSE(reloaded.has_value());
    EXPECT_EQ(reloaded.error(), kTooLargeMessage);
    EXPECT_EQ(session.text, "edit");
    EXPECT_EQ(session.disk_bytes, "one\n");
}

// One row: what happens to the file after it was loaded, and whether document_changed must then
// report a change.
struct ChangedCase {
    const char *label;
    // Changes the file (or not) after it was loaded as the session.
    std::function<void(const fs::path &)> change;
    bool expected;
};

void PrintTo(const ChangedCase &row, std::ostream *out) {
    *out << row.label;
}

class DocumentChanged : public ::testing::TestWithParam<ChangedCase> {};

TEST_P(DocumentChanged, ComparesTheBytesOnDisk) {
    TempFolder folder;
    const fs::path file = folder / "a.md";
    write_bytes(file, "one\ntwo\n");
    auto session = load_document(file);
    ASSERT_TRUE(session.has_value());
    GetParam().change(file);
    EXPECT_EQ(document_changed(*session), GetParam().expected);
}

// Any byte difference counts, even only line endings or a leading byte order mark, while rewriting
// the same bytes does not. A file that can no longer be loaded as a document (gone, a folder,
// invalid UTF-8, over the limit) also counts as changed.
INSTANTIATE_TEST_SUITE_P(
    Table, DocumentChanged,
    ::testing::Values(
        ChangedCase{"untouched", [](const fs::path &) {}, false},
        ChangedCase{"rewritten_with_same_bytes",
                    [](const fs::path &f) { write_bytes(f, "one\ntwo\n"); }, false},
        ChangedCase{"content_changed", [](const fs::path &f) { write_bytes(f, "one\nthree\n"); },
                    true},
        ChangedCase{"line_endings_changed",
                    [](const fs::path &f) { write_bytes(f, "one\r\ntwo\r\n"); }, true},
        ChangedCase{"bom_added",
                    [](const fs::path &f) { write_bytes(f, "\xEF\xBB\xBFone\ntwo\n"); }, true},
        ChangedCase{"deleted", [](const fs::path &f) { fs::remove(f); }, true},
        ChangedCase{"replaced_by_folder",
                    [](const fs::path &f) {
                        fs::remove(f);
                        fs::create_directory(f);
                    },
                    true},
        ChangedCase{"no_longer_utf8", [](const fs::path &f) { write_bytes(f, "one\xFF\n"); }, true},
        ChangedCase{
            "too_large",
            [](const fs::path &f) { write_bytes(f, std::string(kMaxDocumentBytes + 1, 'x')); },
            true}),
    [](const auto &row) { return std::string(row.param.label); });

// A draft has no file to compare with, whatever text it holds.
TEST(DocumentChangedDraft, UntitledDraftIsNeverChanged) {
    EXPECT_FALSE(document_changed(Session{}));
    EXPECT_FALSE(document_changed(Session{"typed", "", std::nullopt}));
}

// The whole road of a document with dialogs answered by a script named in the environment,
// as the end-to-end tests run the app.
TEST_F(DocumentCommands, OpenEditSaveRoundTripThroughAScriptKeepsCrLf) {
    // A CRLF file, so the round trip shows the file's style surviving an editor that works in LF.
    write_bytes(m_folder / "notes.md", "# Notes\r\n\r\nfirst\r\n");
    // Two answers in order: one for the open dialog, and one for the save dialog that only Save As
    // below will show.
    const std::string script =
        nlohmann::json::array({{{"dialog", "open"}, {"answer", (m_folder / "notes.md").string()}},
                               {{"dialog", "save"}, {"answer", (m_folder / "copy.md").string()}}})
            .dump();
    write_bytes(m_folder / "script.json", script);
    ASSERT_EQ(::setenv(platform::kTestDialogsVariable, (m_folder / "script.json").c_str(), 1), 0);
    // The variable is unset before the dialogs are used, so only make_dialogs needs it.
    auto dialogs = platform::make_dialogs(nullptr);
    ::unsetenv(platform::kTestDialogsVariable);

    auto opened = open_document(*dialogs);
    ASSERT_TRUE(opened.has_value() && opened->has_value());
    Session session = std::move(**opened);
    // The editor is shown LF text, which is what it sends back.
    const std::string shown = opened_document(session)["text"];
    EXPECT_EQ(shown, "# Notes\n\nfirst\n");

    // Save with a known path shows no dialog, so the save answer stays for Save As; the added LF
    // line is written as CRLF.
    auto saved = save_document(session, shown + "second\n", SaveMode::Save, *dialogs);
    ASSERT_TRUE(saved.has_value()) << saved.error();
    EXPECT_EQ(read_bytes(m_folder / "notes.md"), "# Notes\r\n\r\nfirst\r\nsecond\r\n");
    // disk_bytes now match the written file, so no outside change is seen.
    EXPECT_FALSE(document_changed(session));

    // The shown text without "second" goes to the copy; the session's disk bytes are still CRLF,
    // so the copy is written with CRLF too.
    auto saved_as = save_document(session, shown, SaveMode::SaveAs, *dialogs);
    ASSERT_TRUE(saved_as.has_value()) << saved_as.error();
    EXPECT_EQ(read_bytes(m_folder / "copy.md"), "# Notes\r\n\r\nfirst\r\n");
    // The reply carries the copy's id, showing that the session moved over to the new file.
    EXPECT_EQ((**saved_as)["document_id"], document_id(m_folder / "copy.md"));
}

} // namespace
} // namespace quorvello::documents
