/*
 * Tests load_document: first a table of paths it must refuse with an exact sentence, then the
 * cases it accepts. Each row builds its own file in a fresh TempFolder and returns the path to
 * load, so rows share nothing. Accepted loads are checked for a canonical path, for text equal to
 * the disk bytes, and for bytes kept exactly as read, byte order mark included.
 */
#include "host/documents/load.h"

#include "host/documents/messages.h"
#include "host/documents/opened_document.h"
#include "host/documents/tests/test_folder.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

namespace quorvello::documents {
namespace {

using testing::TempFolder;
using testing::write_bytes;

// One refused load: a label for the test name, a lambda that sets up the file, and the exact error
// sentence expected.
struct LoadFailureCase {
    const char *label;
    // Prepares the folder and returns the path to load.
    std::function<std::filesystem::path(const TempFolder &)> prepare;
    std::string expected_error;
};

void PrintTo(const LoadFailureCase &row, std::ostream *out) {
    *out << row.label;
}

class DocumentLoadFailures : public ::testing::TestWithParam<LoadFailureCase> {};

TEST_P(DocumentLoadFailures, AreRefusedWithTheirSentence) {
    TempFolder folder;
    auto loaded = load_document(GetParam().prepare(folder));
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error(), GetParam().expected_error);
}

// Special files (a folder, a link to one, a FIFO, a device) all get the not-regular sentence,
// while a missing file gets the system's own sentence.
INSTANTIATE_TEST_SUITE_P(
    Table, DocumentLoadFailures,
    ::testing::Values(
        LoadFailureCase{"missing_file", [](const TempFolder &f) { return f / "absent.md"; },
                        "No such file or directory."},
        LoadFailureCase{"directory",
                        [](const TempFolder &f) {
                            std::filesystem::create_directory(f / "notes.md");
                            return f / "notes.md";
                        },
                        kNotRegularFileMessage},
        LoadFailureCase{"symlink_to_directory",
                        [](const TempFolder &f) {
                            std::filesystem::create_directory(f / "dir");
                            // The link itself is not a folder, so the check must judge what the
                            // link points at.
                            std::filesystem::create_directory_symlink(f / "dir", f / "link.md");
                            return f / "link.md";
                        },
                        kNotRegularFileMessage},
        // Opening a FIFO without O_NONBLOCK would wait for a writer forever.
        LoadFailureCase{"fifo_does_not_hang",
                        [](const TempFolder &f) {
                            ::mkfifo((f / "pipe.md").c_str(), 0600);
                            return f / "pipe.md";
                        },
                        kNotRegularFileMessage},
        LoadFailureCase{"character_device",
                        [](const TempFolder &) { return std::filesystem::path("/dev/null"); },
                        kNotRegularFileMessage},
        LoadFailureCase{"one_byte_over_10_mib",
                        [](const TempFolder &f) {
                            // One byte over kMaxDocumentBytes; ExactlyTenMebibytesIsAccepted below
                            // holds the other side of that edge.
                            write_bytes(f / "big.md", std::string(kMaxDocumentBytes + 1, 'a'));
                            return f / "big.md";
                        },
                        kTooLargeMessage},
        LoadFailureCase{"latin1_text",
                        [](const TempFolder &f) {
                            // The offset counts bytes from the start of the file: "# Caf" takes
                            // offsets 0 to 4, so the bad byte sits at offset 5.
                            write_bytes(f / "latin.txt", "# Caf\xE9\n");
                            return f / "latin.txt";
                        },
                        "The file is not valid UTF-8: invalid byte sequence at byte offset 5."},
        LoadFailureCase{"utf16_with_bom",
                        [](const TempFolder &f) {
                            // The explicit length of 4 keeps the embedded zero byte in the string;
                            // the very first byte is already invalid, hence offset 0.
                            write_bytes(f / "wide.txt", std::string("\xFF\xFE#\0", 4));
                            return f / "wide.txt";
                        },
                        "The file is not valid UTF-8: invalid byte sequence at byte offset 0."}),
    [](const auto &row) { return std::string(row.param.label); });

TEST(DocumentLoad, ExactlyTenMebibytesIsAccepted) {
    TempFolder folder;
    const std::string bytes(kMaxDocumentBytes, 'x');
    write_bytes(folder / "limit.md", bytes);
    auto loaded = load_document(folder / "limit.md");
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ(loaded->text.size(), kMaxDocumentBytes);
    // Right after a load the text equals the disk bytes, so the document starts clean.
    EXPECT_TRUE(loaded->text == loaded->disk_bytes);
}

// The byte order mark is stripped neither from the session nor from the reply, so a later save
// writes it back.
TEST(DocumentLoad, ByteOrderMarkStaysPartOfTheText) {
    TempFolder folder;
    write_bytes(folder / "bom.md", "\xEF\xBB\xBF# Title\n");
    auto loaded = load_document(folder / "bom.md");
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ(loaded->text, "\xEF\xBB\xBF# Title\n");
    EXPECT_EQ(opened_document(*loaded)["text"], "\xEF\xBB\xBF# Title\n");
}

TEST(DocumentLoad, PathIsCanonicalAndTextEqualsDiskBytes) {
    TempFolder folder;
    std::filesystem::create_directory(folder / "sub");
    write_bytes(folder / "notes.md", "a\r\nb\r\n");
    // The path runs through "sub/.." and must come back in canonical form.
    auto loaded = load_document(folder / "sub" / ".." / "notes.md");
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ(*loaded->path, folder / "notes.md");
    // CRLF is kept in both fields; only the reply converts it.
    EXPECT_EQ(loaded->text, "a\r\nb\r\n");
    EXPECT_EQ(loaded->disk_bytes, "a\r\nb\r\n");
}

// Loading through a link stores the target's path, so both routes give one document id and the
// target's file name.
TEST(DocumentLoad, SymlinkAndTargetGetTheSameDocumentId) {
    TempFolder folder;
    write_bytes(folder / "real.md", "text");
    std::filesystem::create_symlink(folder / "real.md", folder / "alias.md");
    auto through_link = load_document(folder / "alias.md");
    auto direct = load_document(folder / "real.md");
    ASSERT_TRUE(through_link.has_value() && direct.has_value());
    EXPECT_EQ(*through_link->path, folder / "real.md");
    EXPECT_EQ(opened_document(*through_link)["document_id"],
              opened_document(*direct)["document_id"]);
    EXPECT_EQ(opened_document(*through_link)["name"], "real.md");
}

} // namespace
} // namespace quorvello::documents
