/*
 * Tests save_document from the outside. It has a table of failing saves, a table of line-ending
 * results, and single cases for dialogs, atomic replacement, permissions and canonical paths.
 * Dialog answers are scripted; Save on a session with a path asks nothing, so such rows give no
 * answers. Every failure must keep the same promise: the guarded file's bytes, the session's path
 * and disk bytes, and no temporary file left behind. The last tests make the system refuse part of
 * the write, and they skip when the machine cannot arrange that.
 */
#include "host/documents/save.h"

#include "host/documents/line_endings.h"
#include "host/documents/load.h"
#include "host/documents/messages.h"
#include "host/documents/tests/test_folder.h"
#include "platform/scripted_dialogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <regex>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvello::documents {
namespace {

namespace fs = std::filesystem;
using platform::DialogKind;
using platform::ScriptedAnswer;
using platform::ScriptedDialogs;
using testing::read_bytes;
using testing::TempFolder;
using testing::temporary_leftovers;
using testing::write_bytes;

using Paths = std::vector<fs::path>;

// One Save dialog answer that picks exactly one path.
ScriptedAnswer save_answer(const fs::path &path) {
    return {DialogKind::Save, Paths{path}};
}

// Throws instead of asserting so it works inside the table lambdas, which must return a Scenario;
// gtest reports the exception as a failure of that row.
Session loaded(const fs::path &file) {
    auto session = load_document(file);
    if (!session) {
        throw std::runtime_error(session.error());
    }
    return std::move(*session);
}

// One failing save: the session and dialog answers before it, and what must hold after it.
struct Scenario {
    Session session;
    std::string text;
    SaveMode mode = SaveMode::Save;
    // Answers for the dialogs the save will show; empty when it should ask nothing.
    std::vector<ScriptedAnswer> answers;
    // The file that must be untouched, with its bytes before the save (if any).
    std::optional<fs::path> guarded_file;
    // False only when the save stops before converting the text, as at a failing dialog; otherwise
    // the session's text becomes bytes_for_save of the new text even though the save fails.
    bool text_replaced = true;
};

struct SaveFailureCase {
    const char *label;
    std::function<Scenario(const TempFolder &)> prepare;
    std::string expected_error;
};

void PrintTo(const SaveFailureCase &row, std::ostream *out) {
    *out << row.label;
}

class DocumentSaveFailures : public ::testing::TestWithParam<SaveFailureCase> {};

TEST_P(DocumentSaveFailures, LeaveTheFileAndTheSessionAsPromised) {
    TempFolder folder;
    Scenario scenario = GetParam().prepare(folder);
    const Session before = scenario.session;
    // Read before the save, so a failing save that still rewrote the file shows up as a
    // difference.
    const std::string guarded_bytes =
        scenario.guarded_file ? read_bytes(*scenario.guarded_file) : std::string{};
    ScriptedDialogs dialogs(scenario.answers);

    Session session = scenario.session;
    ::testing::internal::CaptureStderr();
    auto saved = save_document(session, scenario.text, scenario.mode, dialogs);
    ::testing::internal::GetCapturedStderr();

    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error(), GetParam().expected_error);
    // Path and disk bytes must not move on any failure; otherwise the next save would compare
    // against bytes that were never written.
    EXPECT_EQ(session.path, before.path);
    EXPECT_EQ(session.disk_bytes, before.disk_bytes);
    // Compared as booleans: a failure must not print megabytes of text.
    const std::string expected_text =
        scenario.text_replaced ? bytes_for_save(scenario.text, before.disk_bytes) : before.text;
    EXPECT_TRUE(session.text == expected_text);
    if (scenario.guarded_file) {
        EXPECT_EQ(read_bytes(*scenario.guarded_file), guarded_bytes);
    }
    // The folder must hold no temporary file after the failure.
    EXPECT_TRUE(temporary_leftovers(folder.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, DocumentSaveFailures,
    ::testing::Values(
        SaveFailureCase{"over_10_mib",
                        [](const TempFolder &f) {
                            // One byte over the limit, with LF endings left unchanged.
                            write_bytes(f / "a.md", "old\n");
                            return Scenario{loaded(f / "a.md"),
                                            std::string(kMaxDocumentBytes + 1, 'a'),
                                            SaveMode::Save,
                                            {},
                                            f / "a.md"};
                        },
                        kTooLargeMessage},
        SaveFailureCase{"over_10_mib_only_after_crlf",
                        [](const TempFolder &f) {
                            // The file is CRLF, so bytes_for_save turns each line break of the new
                            // text into two bytes.
                            write_bytes(f / "a.md", "old\r\n");
                            // 6 MiB of LF lines become 12 MiB once written with CR LF.
                            return Scenario{loaded(f / "a.md"),
                                            std::string(6 * 1024 * 1024, '\n'),
                                            SaveMode::Save,
                                            {},
                                            f / "a.md"};
                        },
                        kTooLargeMessage},
        SaveFailureCase{"no_file_name",
                        [](const TempFolder &f) {
                            // A path that ends in a separator has an empty file name, so
                            // canonical_target refuses it before anything is written.
                            return Scenario{Session{},
                                            "text",
                                            SaveMode::Save,
                                            {save_answer(f.path() / "sub" / "")},
                                            std::nullopt};
                        },
                        kNoFileNameMessage},
        SaveFailureCase{
            "changed_outside",
            [](const TempFolder &f) {
                write_bytes(f / "a.md", "mine\n");
                Session session = loaded(f / "a.md");
                // The file changes after the load, so its bytes no longer match disk_bytes and
                // Save must refuse.
                write_bytes(f / "a.md", "theirs\n");
                return Scenario{session, "mine, edited\n", SaveMode::Save, {}, f / "a.md"};
            },
            kChangedOutsideMessage},
        SaveFailureCase{
            "only_line_endings_changed_outside",
            [](const TempFolder &f) {
                write_bytes(f / "a.md", "one\ntwo\n");
                Session session = loaded(f / "a.md");
                // The same lines, only CRLF instead of LF: the guard compares bytes, so this still
                // counts as a change.
                write_bytes(f / "a.md", "one\r\ntwo\r\n");
                return Scenario{session, "one\ntwo\nthree\n", SaveMode::Save, {}, f / "a.md"};
            },
            kChangedOutsideMessage},
        SaveFailureCase{"save_as_onto_own_file_changed_outside",
                        [](const TempFolder &f) {
                            write_bytes(f / "a.md", "mine\n");
                            Session session = loaded(f / "a.md");
                            // Save As picks the session's own file, so the guard applies just as
                            // it does for Save.
                            write_bytes(f / "a.md", "theirs\n");
                            return Scenario{session,
                                            "mine\n",
                                            SaveMode::SaveAs,
                                            {save_answer(f / "a.md")},
                                            f / "a.md"};
                        },
                        kChangedOutsideMessage},
        SaveFailureCase{"chosen_path_is_symlink",
                        [](const TempFolder &f) {
                            // The link points at an existing file, which must stay as it is.
                            write_bytes(f / "real.md", "keep\n");
                            fs::create_symlink(f / "real.md", f / "link.md");
                            return Scenario{Session{},
                                            "new\n",
                                            SaveMode::Save,
                                            {save_answer(f / "link.md")},
                                            f / "real.md"};
                        },
                        kSymlinkMessage},
        SaveFailureCase{"chosen_path_is_dangling_symlink",
                        [](const TempFolder &f) {
                            // The link points nowhere: exists reports it absent, but the symlink
                            // check still sees the link.
                            fs::create_symlink(f / "nowhere.md", f / "link.md");
                            return Scenario{Session{},
                                            "new\n",
                                            SaveMode::Save,
                                            {save_answer(f / "link.md")},
                                            std::nullopt};
                        },
                        kSymlinkMessage},
        SaveFailureCase{"missing_folder",
                        [](const TempFolder &f) {
                            // canonical_target cannot resolve the missing folder and returns the
                            // system's sentence.
                            return Scenario{Session{},
                                            "new\n",
                                            SaveMode::Save,
                                            {save_answer(f / "absent" / "x.md")},
                                            std::nullopt};
                        },
                        "No such file or directory."},
        SaveFailureCase{"file_deleted_outside",
                        [](const TempFolder &f) {
                            write_bytes(f / "a.md", "mine\n");
                            Session session = loaded(f / "a.md");
                            // The guard's read of the session's file fails, so Save does not
                            // quietly create it again.
                            fs::remove(f / "a.md");
                            return Scenario{session, "mine\n", SaveMode::Save, {}, std::nullopt};
                        },
                        "No such file or directory."},
        // The rename cannot replace a folder: the save fails and the folder keeps its content.
        SaveFailureCase{"target_is_a_folder",
                        [](const TempFolder &f) {
                            fs::create_directory(f / "dir.md");
                            write_bytes(f / "dir.md" / "inside.md", "inside\n");
                            return Scenario{Session{},
                                            "new\n",
                                            SaveMode::Save,
                                            {save_answer(f / "dir.md")},
                                            f / "dir.md" / "inside.md"};
                        },
                        "Is a directory."},
        SaveFailureCase{"dialog_script_has_no_save_answer",
                        [](const TempFolder &) {
                            // No answers at all: the dialog call itself fails, before the text is
                            // converted.
                            Scenario scenario{Session{}, "new\n", SaveMode::Save, {}, std::nullopt};
                            scenario.text_replaced = false;
                            return scenario;
                        },
                        "The dialog script has no answer left for the save dialog."}),
    [](const auto &row) { return std::string(row.param.label); });

struct LineEndingCase {
    const char *label;
    std::optional<std::string> file_before; // nullopt: an untitled draft
    std::string edited_text;                // as the editor sends it
    std::string expected_file;
};

void PrintTo(const LineEndingCase &row, std::ostream *out) {
    *out << row.label;
}

class DocumentSaveLineEndings : public ::testing::TestWithParam<LineEndingCase> {};

TEST_P(DocumentSaveLineEndings, FileKeepsItsStyle) {
    const LineEndingCase &c = GetParam();
    TempFolder folder;
    const fs::path file = folder / "doc.md";
    Session session;
    std::vector<ScriptedAnswer> answers;
    // A loaded file is saved in place without a dialog, while a draft needs one answer naming the
    // file.
    if (c.file_before) {
        write_bytes(file, *c.file_before);
        session = loaded(file);
    } else {
        answers.push_back(save_answer(file));
    }
    ScriptedDialogs dialogs(answers);
    auto saved = save_document(session, c.edited_text, SaveMode::Save, dialogs);
    ASSERT_TRUE(saved.has_value()) << saved.error();
    ASSERT_TRUE(saved->has_value());
    EXPECT_EQ(read_bytes(file), c.expected_file);
    // Session text and disk bytes both equal the written file, which is why the reply reports
    // dirty false.
    EXPECT_EQ(session.text, c.expected_file);
    EXPECT_EQ(session.disk_bytes, c.expected_file);
    EXPECT_EQ((**saved)["dirty"], false);
    EXPECT_EQ((**saved)["name"], "doc.md");
    EXPECT_EQ((**saved)["text"], crlf_to_lf(c.expected_file));
}

// One CRLF anywhere in the old file makes the whole new file CRLF. A draft or an LF file gets LF
// even when the editor sends CRLF, and a lone CR is kept as it is.
INSTANTIATE_TEST_SUITE_P(
    Table, DocumentSaveLineEndings,
    ::testing::Values(
        LineEndingCase{"crlf_file_with_added_lines", "one\r\ntwo\r\n", "one\ntwo\nadded\n",
                       "one\r\ntwo\r\nadded\r\n"},
        LineEndingCase{"lf_file_stays_lf", "one\ntwo\n", "one\ntwo\nthree", "one\ntwo\nthree"},
        LineEndingCase{"single_crlf_among_lf", "a\nb\r\nc\n", "a\nb\nc\nd\n",
                       "a\r\nb\r\nc\r\nd\r\n"},
        LineEndingCase{"new_document_is_lf", std::nullopt, "x\r\ny\n", "x\ny\n"},
        LineEndingCase{"crlf_text_into_lf_file", "a\n", "a\r\nb\r\n", "a\nb\n"},
        LineEndingCase{"lone_cr_is_not_a_line_ending", "a\r\n", "a\rb\n", "a\rb\r\n"}),
    [](const auto &row) { return std::string(row.param.label); });

class DocumentSave : public ::testing::Test {
protected:
    TempFolder m_folder;
};

TEST_F(DocumentSave, CancelledDialogChangesNothing) {
    // Saving a draft must ask; the nullopt answer is a cancel.
    Session session{"draft", "", std::nullopt};
    ScriptedDialogs dialogs({ScriptedAnswer{DialogKind::Save, std::nullopt}});
    auto saved = save_document(session, "edited", SaveMode::Save, dialogs);
    ASSERT_TRUE(saved.has_value());
    EXPECT_FALSE(saved->has_value());
    // The cancel returns before the text is converted, so even the session's text is kept.
    EXPECT_EQ(session.text, "draft");
    EXPECT_FALSE(session.path.has_value());
}

TEST_F(DocumentSave, ByteOrderMarkIsWrittenBackUnchanged) {
    const std::string bytes = "\xEF\xBB\xBF# Title\r\nBody\r\n";
    write_bytes(m_folder / "bom.md", bytes);
    Session session = loaded(m_folder / "bom.md");
    ScriptedDialogs dialogs({});
    // The editor sends the byte order mark with LF endings; the result must match the original
    // CRLF file byte for byte.
    auto saved = save_document(session, "\xEF\xBB\xBF# Title\nBody\n", SaveMode::Save, dialogs);
    ASSERT_TRUE(saved.has_value()) << saved.error();
    EXPECT_EQ(read_bytes(m_folder / "bom.md"), bytes);
}

TEST_F(DocumentSave, SaveAsSucceedsAfterAnOutsideChange) {
    write_bytes(m_folder / "a.md", "mine\n");
    Session session = loaded(m_folder / "a.md");
    write_bytes(m_folder / "a.md", "theirs\n");
    ScriptedDialogs dialogs({save_answer(m_folder / "copy.md")});
    // Save is refused by the guard without showing a dialog, so the scripted answer is left over
    // for Save As.
    ASSERT_FALSE(save_document(session, "mine, edited\n", SaveMode::Save, dialogs).has_value());
    auto saved = save_document(session, "mine, edited\n", SaveMode::SaveAs, dialogs);
    ASSERT_TRUE(saved.has_value()) << saved.error();
    EXPECT_EQ(read_bytes(m_folder / "copy.md"), "mine, edited\n");
    // The other program's bytes are not overwritten.
    EXPECT_EQ(read_bytes(m_folder / "a.md"), "theirs\n");
    EXPECT_EQ(*session.path, m_folder / "copy.md");
    EXPECT_EQ((**saved)["name"], "copy.md");
}

TEST_F(DocumentSave, SaveAsSucceedsAfterTheFileWasDeleted) {
    write_bytes(m_folder / "a.md", "mine\n");
    Session session = loaded(m_folder / "a.md");
    fs::remove(m_folder / "a.md");
    ScriptedDialogs dialogs({save_answer(m_folder / "b.md")});
    // Save refuses rather than creating the deleted file again.
    ASSERT_EQ(save_document(session, "mine\n", SaveMode::Save, dialogs).error(),
              "No such file or directory.");
    EXPECT_FALSE(fs::exists(m_folder / "a.md"));
    auto saved = save_document(session, "mine\n", SaveMode::SaveAs, dialogs);
    ASSERT_TRUE(saved.has_value()) << saved.error();
    EXPECT_EQ(read_bytes(m_folder / "b.md"), "mine\n");
    EXPECT_EQ(*session.path, m_folder / "b.md");
}

TEST_F(DocumentSave, SaveAsOntoAnExistingFileReplacesItAtomically) {
    write_bytes(m_folder / "target.md", "old target\n");
    // A rename gives the path a new inode, while a rewrite in place would keep the old one.
    struct stat before {};
    ASSERT_EQ(::stat((m_folder / "target.md").c_str(), &before), 0);
    Session session{"draft\n", "", std::nullopt};
    ScriptedDialogs dialogs({save_answer(m_folder / "target.md")});
    auto saved = save_document(session, "new content\n", SaveMode::SaveAs, dialogs);
    ASSERT_TRUE(saved.has_value()) << saved.error();
    struct stat after {};
    ASSERT_EQ(::stat((m_folder / "target.md").c_str(), &after), 0);
    EXPECT_EQ(read_bytes(m_folder / "target.md"), "new content\n");
    EXPECT_NE(before.st_ino, after.st_ino)
        << "the file must be replaced by a rename, not rewritten";
    EXPECT_TRUE(temporary_leftovers(m_folder.path()).empty());
}

// Watches the folder while saving: the bytes must go to ".tmp" + 6 characters beside the
// target, which is then renamed over it, so no reader ever sees a half-written file.
TEST_F(DocumentSave, WritesThroughATemporaryFileInTheSameFolderThenRenames) {
    write_bytes(m_folder / "a.md", "old\n");
    Session session = loaded(m_folder / "a.md");
    // Non-blocking, so the read loop below ends once the queued events are drained instead of
    // waiting for more.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Only creation, rename and write events in the folder are recorded.
    ASSERT_GE(::inotify_add_watch(watch, m_folder.path().c_str(),
                                  IN_CREATE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY),
              0);
    ScriptedDialogs dialogs({});
    ASSERT_TRUE(save_document(session, "new\n", SaveMode::Save, dialogs).has_value());

    std::vector<std::pair<std::uint32_t, std::string>> events;
    // Aligned for inotify_event; each header is still copied out with memcpy before use.
    alignas(inotify_event) char buffer[8192];
    for (ssize_t got = ::read(watch, buffer, sizeof buffer); got > 0;
         got = ::read(watch, buffer, sizeof buffer)) {
        for (ssize_t at = 0; at < got;) {
            inotify_event event{};
            // Each record is a fixed header followed by event.len bytes of NUL-padded name, which
            // is read up to its first NUL.
            std::memcpy(&event, buffer + at, sizeof event);
            const std::string name(buffer + at + sizeof event);
            // Other flag bits are masked off, so comparing with a single flag works.
            events.emplace_back(event.mask & (IN_CREATE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY),
                                name);
            // Skip the header and the padded name together to reach the next record.
            at += static_cast<ssize_t>(sizeof event + event.len);
        }
    }
    ::close(watch);

    ASSERT_FALSE(events.empty());
    const std::string temporary = events.front().second;
    // The first event must be the creation of the temporary file, whose name must match the ".tmp"
    // plus six characters pattern.
    EXPECT_EQ(events.front().first, static_cast<std::uint32_t>(IN_CREATE));
    EXPECT_TRUE(std::regex_match(temporary, std::regex(R"(\.tmp[A-Za-z0-9]{6})"))) << temporary;
    // Until something is moved onto the target, no event may name "a.md" itself.
    for (const auto &[mask, name] : events) {
        if (mask == IN_MOVED_TO) {
            break;
        }
        EXPECT_NE(name, "a.md") << "the target must never be written in place (mask " << mask
                                << ")";
    }
    // The rename shows up as MOVED_FROM of the temporary name, followed at once by MOVED_TO of the
    // target.
    const auto moved_from =
        std::find(events.begin(), events.end(),
                  std::pair<std::uint32_t, std::string>{IN_MOVED_FROM, temporary});
    ASSERT_NE(moved_from, events.end());
    ASSERT_NE(moved_from + 1, events.end());
    EXPECT_EQ(*(moved_from + 1), (std::pair<std::uint32_t, std::string>{IN_MOVED_TO, "a.md"}));
    EXPECT_EQ(read_bytes(m_folder / "a.md"), "new\n");
}

// The first save updates disk_bytes to "2\n"; without that, the guard would compare "1\n" with the
// file and refuse the second save.
TEST_F(DocumentSave, SavingTheSameFileTwiceWorksBecauseDiskBytesFollow) {
    write_bytes(m_folder / "a.md", "1\n");
    Session session = loaded(m_folder / "a.md");
    ScriptedDialogs dialogs({});
    ASSERT_TRUE(save_document(session, "2\n", SaveMode::Save, dialogs).has_value());
    ASSERT_TRUE(save_document(session, "3\n", SaveMode::Save, dialogs).has_value());
    EXPECT_EQ(read_bytes(m_folder / "a.md"), "3\n");
}

TEST_F(DocumentSave, ExactlyTenMebibytesIsSaved) {
    Session session;
    ScriptedDialogs dialogs({save_answer(m_folder / "limit.md")});
    auto saved =
        save_document(session, std::string(kMaxDocumentBytes, 'z'), SaveMode::Save, dialogs);
    ASSERT_TRUE(saved.has_value()) << saved.error();
    // kMaxDocumentBytes itself is allowed; only sizes above it are refused.
    EXPECT_EQ(fs::file_size(m_folder / "limit.md"), kMaxDocumentBytes);
}

TEST_F(DocumentSave, ExistingPermissionBitsAreKept) {
    write_bytes(m_folder / "private.md", "secret\n");
    // Owner read-write and group read only, so a file recreated with 0666 less the umask would
    // show a different mode.
    fs::permissions(m_folder / "private.md",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    Session session = loaded(m_folder / "private.md");
    ScriptedDialogs dialogs({});
    ASSERT_TRUE(save_document(session, "secret 2\n", SaveMode::Save, dialogs).has_value());
    // The replacement file takes over the old bits because the write options ask to keep them.
    EXPECT_EQ(fs::status(m_folder / "private.md").permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(DocumentSave, NewFilesFollowTheUmask) {
    // With umask 027 a new file gets 0666 & ~027 = 0640: owner read-write and group read.
    const mode_t old_mask = ::umask(027);
    Session session;
    ScriptedDialogs dialogs({save_answer(m_folder / "new.md")});
    auto saved = save_document(session, "hello\n", SaveMode::Save, dialogs);
    ::umask(old_mask);
    // The mask was restored just above, before any ASSERT that could end the test.
    ASSERT_TRUE(saved.has_value()) << saved.error();
    EXPECT_EQ(fs::status(m_folder / "new.md").permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(DocumentSave, PathIsCanonicalEvenThroughALinkedFolder) {
    fs::create_directory(m_folder / "real");
    // The chosen path goes through a folder link, but the stored path must name the real folder.
    fs::create_directory_symlink(m_folder / "real", m_folder / "linked");
    Session session;
    ScriptedDialogs dialogs({save_answer(m_folder / "linked" / "doc.md")});
    auto saved = save_document(session, "x", SaveMode::Save, dialogs);
    ASSERT_TRUE(saved.has_value()) << saved.error();
    EXPECT_EQ(*session.path, m_folder / "real" / "doc.md");
}

TEST_F(DocumentSave, CanonicalTargetOfARelativeNameUsesTheCurrentFolder) {
    const fs::path previous = fs::current_path();
    // The process's current folder is changed only around the call and restored before asserting.
    fs::current_path(m_folder.path());
    auto target = canonical_target("relative.md");
    fs::current_path(previous);
    ASSERT_TRUE(target.has_value()) << target.error();
    EXPECT_EQ(*target, m_folder / "relative.md");
}

// Interrupted saves: the system refuses part of the work even for root.

void expect_intact_after_failed_save(const fs::path &file, const std::string &old_bytes,
                                     const std::string &expected_error) {
    // Loads the file fresh so the guard passes and the failure can only come from the write
    // itself.
    Session session = loaded(file);
    const Session before = session;
    ScriptedDialogs dialogs({});
    // 200 KiB of text, more than the 64 KiB tiny file system can hold.
    auto saved = save_document(session, std::string(200 * 1024, 'n'), SaveMode::Save, dialogs);
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error(), expected_error);
    EXPECT_EQ(read_bytes(file), old_bytes);
    EXPECT_EQ(session.disk_bytes, before.disk_bytes);
    EXPECT_EQ(session.path, before.path);
    // Looks in the file's own folder, where the temporary file would be created.
    EXPECT_TRUE(temporary_leftovers(file.parent_path()).empty());
}

TEST_F(DocumentSave, FullDiskLeavesTheOldFileAndNoTemporaryFile) {
    // A 64 KiB tmpfs mounted under the test folder; the test skips when it cannot be mounted.
    testing::TinyFileSystem tiny(m_folder / "tiny", 64 * 1024);
    if (!tiny.mounted()) {
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << tiny.error() << ")";
    }
    const fs::path file = m_folder / "tiny" / "notes.md";
    write_bytes(file, "old text\n");
    expect_intact_after_failed_save(file, "old text\n", "No space left on device.");
}

// Clears the immutable attribute again, so the test folder can always be removed.
class Immutable {
public:
    explicit Immutable(fs::path path) : m_path(std::move(path)) {
        // Remembers whether setting worked, so the destructor clears only what was actually set.
        m_set = testing::set_immutable(m_path, true, m_error);
    }
    ~Immutable() {
        if (m_set) {
            testing::set_immutable(m_path, false, m_error);
        }
    }
    bool set() const { return m_set; }
    const std::string &error() const { return m_error; }

private:
    fs::path m_path;
    bool m_set = false;
    std::string m_error;
};

TEST_F(DocumentSave, RenameRefusedOverAnImmutableFileLeavesItIntact) {
    const fs::path file = m_folder / "locked.md";
    write_bytes(file, "old text\n");
    // The file stays immutable for the whole save, so replacing it is refused and its old bytes
    // must survive.
    Immutable locked(file);
    if (!locked.set()) {
        GTEST_SKIP() << "this file system has no immutable attribute (" << locked.error() << ")";
    }
    expect_intact_after_failed_save(file, "old text\n", "Operation not permitted.");
}

TEST_F(DocumentSave, FolderThatRefusesNewFilesLeavesTheOldFileIntact) {
    fs::create_directory(m_folder / "locked");
    const fs::path file = m_folder / "locked" / "notes.md";
    write_bytes(file, "old text\n");
    // An immutable folder refuses the temporary file, so the save fails before the target is
    // touched.
    Immutable locked(m_folder / "locked");
    if (!locked.set()) {
        GTEST_SKIP() << "this file system has no immutable attribute (" << locked.error() << ")";
    }
    expect_intact_after_failed_save(file, "old text\n", "Operation not permitted.");
}

} // namespace
} // namespace quorvello::documents
