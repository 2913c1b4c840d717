/*
 * Tests the rules that name and write conversion outputs. conversion_output_name and
 * export_default_name build a file name from a source name and a format, cut_at_character trims
 * UTF-8 by bytes, and output_extension maps formats to extensions. write_output_file and
 * write_conversion_file put bytes into a folder that output_folder and still_output_folder check.
 * The writing tests check each error and, through names_in, that a refused or failed write leaves
 * nothing behind. This holds on a full or read-only small mount too, and those tests skip when no
 * mount can be made.
 */
#include "host/output/output_file.h"
#include "host/output/output_folder.h"
#include "host/output/output_format.h"
#include "host/output/output_name.h"
#include "platform/tests/small_mount.h"
#include "platform/tests/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quorvello::host::output {
namespace {

using platform::testing::MountAccess;
using platform::testing::names_in;
using platform::testing::SmallMount;
using platform::testing::TempFolder;

TEST(OutputName, FollowsTheNamingRule) {
    const std::string cjk = "\xE6\x8A\xA5"; // 报, three bytes
    std::string hundred_cjk;
    for (int i = 0; i < 100; ++i) {
        hundred_cjk += cjk;
    }
    // 255 bytes hold "-converted.docx" (15 bytes) and 80 whole three-byte characters, and
    // "-converted.md" (13 bytes) and 80 too: 81 would need 256.
    std::string eighty_cjk;
    for (int i = 0; i < 80; ++i) {
        eighty_cjk += cjk;
    }
    // Each row is a source name, a format and the expected name. The last extension goes, and each
    // forbidden or control character becomes one underscore, even a two-byte one. Leading and
    // trailing spaces and dots are trimmed, so " .notes. " gives "notes". A stem left empty or not
    // valid UTF-8 becomes Document, and -converted plus the format's extension follows, so images
    // gives .zip.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases{
        {"report.pdf", "md", "report-converted.md"},
        {"notes.md", "md", "notes-converted.md"},
        {"...md", "md", "Document-converted.md"},
        {"a:b\x01"
         "c.docx",
         "docx", "a_b_c-converted.docx"},
        {"a/b\\c*d?e\"f<g>h|i.txt", "txt", "a_b_c_d_e_f_g_h_i-converted.txt"},
        {"tab\there\x7F.md", "md", "tab_here_-converted.md"},
        {" .notes. .txt", "images", "notes-converted.zip"},
        {"notes", "html", "notes-converted.html"},
        {"data.csv", "json", "data-converted.json"},
        {"r\xC2\x85"
         "x.md",
         "md", "r_x-converted.md"},
        {"bad\xFF.md", "md", "Document-converted.md"},
        {"", "md", "Document-converted.md"},
        {std::string(150, 'a') + ".md", "md", std::string(100, 'a') + "-converted.md"},
        {std::string(150, 'a') + "\xC3\xA9" + ".md", "txt",
         std::string(100, 'a') + "-converted.txt"},
        {hundred_cjk + ".docx", "docx", eighty_cjk + "-converted.docx"},
        {hundred_cjk + ".pdf", "md", eighty_cjk + "-converted.md"},
    };
    // In the long rows, 150 a's keep 100 whether or not a two-byte character follows, while 100
    // three-byte characters keep only 80. The whole name stays within kMaxNameBytes, whichever
    // limit binds first.
    for (const auto &[name, format, expected] : cases) {
        const auto got = conversion_output_name(name, format);
        ASSERT_TRUE(got.has_value()) << name;
        EXPECT_EQ(*got, expected) << name;
        EXPECT_LE(got->size(), kMaxNameBytes) << name;
    }
    // Formats match exactly, so an unknown format and an upper-case known one get the same
    // refusal.
    EXPECT_EQ(conversion_output_name("a.md", "rtf").error(), "Choose a supported output format.");
    EXPECT_EQ(conversion_output_name("a.md", "PDF").error(), "Choose a supported output format.");
}

// 120 copies of a six-byte pair make a 720-byte stem, far past the name limit; the name must be
// cut to whole characters and still be accepted by a real write.
TEST(OutputName, LongCjkNameFitsTheFileSystem) {
    std::string stem;
    for (int i = 0; i < 120; ++i) {
        stem += "\xE4\xB8\xAD\xE6\x96\x87"; // 中文
    }
    const auto name = conversion_output_name(stem + ".md", "pptx");
    ASSERT_TRUE(name.has_value());
    EXPECT_LE(name->size(), kMaxNameBytes);
    EXPECT_TRUE(name->ends_with("-converted.pptx"));
    // Whole characters only: the stem is a run of complete three-byte sequences.
    EXPECT_EQ((name->size() - std::string_view("-converted.pptx").size()) % 3, 0u);
    // And the file system takes it.
    const TempFolder folder;
    const std::vector<std::uint8_t> bytes{'x'};
    // A real write lets the file system, not just the size check, judge the cut name.
    const auto written = write_conversion_file(folder.path(), *name, bytes);
    ASSERT_TRUE(written.has_value()) << written.error();
    EXPECT_EQ(platform::testing::read_bytes(*written), "x");
}

// cut_at_character keeps at most max bytes and never part of a UTF-8 sequence. With a two-byte
// character after a, max 2 gives "a" and max 3 keeps both; a four-byte sequence with max 3 leaves
// nothing.
TEST(OutputName, CutsAtCharacterBoundaries) {
    const std::vector<std::tuple<std::string, std::size_t, std::string>> cases{
        {"abc", 5, "abc"},
        {"abc", 2, "ab"},
        {"a\xC3\xA9", 2, "a"},
        {"a\xC3\xA9", 3, "a\xC3\xA9"},
        {"\xE6\x8A\xA5\xE6\x8A\xA5", 5, "\xE6\x8A\xA5"},
        {"\xF0\x9F\x98\x80z", 3, ""},
        {"", 0, ""},
    };
    for (const auto &[text, max, expected] : cases) {
        EXPECT_EQ(cut_at_character(text, max), expected) << text << " " << max;
    }
}

// Export names keep all but the last extension (archive.tar.gz gives archive.tar), use Untitled
// for an empty name, and add -export with the format's extension.
TEST(OutputName, ExportDefaultNames) {
    const std::vector<std::tuple<std::string, std::string, std::string>> cases{
        {"notes.md", "pdf", "notes-export.pdf"},
        {"notes.md", "images", "notes-export.zip"},
        {"pdf-review", "html", "pdf-review-export.html"},
        {"conversion-report", "md", "conversion-report-export.md"},
        {"archive.tar.gz", "txt", "archive.tar-export.txt"},
        {"", "docx", "Untitled-export.docx"},
    };
    for (const auto &[name, format, expected] : cases) {
        const auto got = export_default_name(name, format);
        ASSERT_TRUE(got.has_value()) << name;
        EXPECT_EQ(*got, expected) << name;
    }
    EXPECT_EQ(export_default_name("a.md", "rtf").error(), kUnsupportedFormatMessage);
    // 260 n's plus -export.xlsx is too long, and the result is cut to exactly kMaxNameBytes.
    const auto long_name = export_default_name(std::string(260, 'n') + ".md", "xlsx");
    ASSERT_TRUE(long_name.has_value());
    EXPECT_EQ(long_name->size(), kMaxNameBytes);
}

// Only the file name's last extension is compared, case-sensitively. A bare .pdf has no stem and
// does not count, an extension on a folder is ignored, and .tar.zip counts as zip.
TEST(OutputName, ExactExtensions) {
    const std::vector<std::tuple<std::string, std::string, bool>> cases{
        {"/a/report.pdf", "pdf", true},  {"/a/report.PDF", "pdf", false},
        {"/a/report.Pdf", "pdf", false}, {"/a/report", "pdf", false},
        {"/a/.pdf", "pdf", false},       {"/a/report.pdf.md", "pdf", false},
        {"/a/x.tar.zip", "zip", true},   {"relative.docx", "docx", true},
        {"/a.pdf/report", "pdf", false},
    };
    for (const auto &[path, extension, expected] : cases) {
        EXPECT_EQ(has_exact_extension(path, extension), expected) << path;
    }
}

// output_extension maps a format to the extension written, and images gives zip, while zip itself
// is no format. is_output_extension takes extensions instead, so zip passes and images fails.
TEST(OutputFormat, ExtensionTable) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"md", "md"},      {"txt", "txt"},        {"pdf", "pdf"},       {"html", "html"},
        {"docx", "docx"},  {"xlsx", "xlsx"},      {"pptx", "pptx"},     {"json", "json"},
        {"images", "zip"}, {"zip", std::nullopt}, {"Md", std::nullopt}, {"", std::nullopt},
    };
    for (const auto &[format, extension] : cases) {
        const auto got = output_extension(format);
        EXPECT_EQ(got ? std::optional<std::string>(std::string(*got)) : std::nullopt, extension)
            << format;
    }
    for (const std::string_view written :
         {"md", "txt", "pdf", "zip", "html", "docx", "xlsx", "pptx", "json"}) {
        EXPECT_TRUE(is_output_extension(written)) << written;
    }
    for (const std::string_view other : {"PDF", "images", "htm", "exe", ""}) {
        EXPECT_FALSE(is_output_extension(other)) << other;
    }
}

// The second write of the same name must fail with kExistsMessage, keep the first bytes and leave
// a single entry, so no temporary file survives the refusal.
TEST(OutputFile, NeverOverwritesAndLeavesNoTemporaryFile) {
    const TempFolder folder;
    const std::vector<std::uint8_t> first{'o', 'n', 'e'};
    const std::vector<std::uint8_t> second{'t', 'w', 'o'};
    const auto written = write_conversion_file(folder.path(), "a-converted.md", first);
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(platform::testing::read_bytes(*written), "one");
    const auto again = write_conversion_file(folder.path(), "a-converted.md", second);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error(), kExistsMessage);
    EXPECT_EQ(platform::testing::read_bytes(*written), "one");
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"a-converted.md"});
}

// A folder or a dangling link already at the name both count as Exists. The link's target must
// still be missing afterwards, so the write did not follow the link.
TEST(OutputFile, AnExistingFolderOrLinkOfThatNameIsNotReplacedEither) {
    const TempFolder folder;
    std::filesystem::create_directory(folder.path() / "taken.md");
    std::filesystem::create_symlink(folder.path() / "nowhere", folder.path() / "link.md");
    const std::vector<std::uint8_t> bytes{'x'};
    EXPECT_EQ(write_output_file(folder.path() / "taken.md", bytes).error(),
              OutputWriteFailure::Exists);
    EXPECT_EQ(write_output_file(folder.path() / "link.md", bytes).error(),
              OutputWriteFailure::Exists);
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "nowhere"));
    EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"link.md", "taken.md"}));
}

TEST(OutputFile, RefusesMissingFoldersAndHugeOutputs) {
    const TempFolder folder;
    EXPECT_EQ(output_folder(folder.path() / "missing").error(), kFolderUnavailableMessage);
    const auto file = folder.write("plain.txt", "x");
    EXPECT_EQ(output_folder(file).error(), kChooseFolderMessage);
    const auto gone =
        write_conversion_file(folder.path() / "missing", "a.md", std::vector<std::uint8_t>{1});
    EXPECT_EQ(gone.error(), kNotSavedMessage);
    const std::vector<std::uint8_t> huge(kMaxOutputBytes + 1, 0);
    EXPECT_EQ(write_conversion_file(folder.path(), "big.md", huge).error(),
              "Output exceeds 16 MiB.");
    const std::vector<std::uint8_t> limit(kMaxOutputBytes, 7);
    ASSERT_TRUE(write_conversion_file(folder.path(), "limit.md", limit).has_value());
    EXPECT_EQ(std::filesystem::file_size(folder.path() / "limit.md"), kMaxOutputBytes);
    EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"limit.md", "plain.txt"}));
}

// output_folder resolves out/. to the canonical folder. still_output_folder must then refuse the
// stored path once the folder is renamed, once a link to it stands at the old path, and once a
// file takes its place.
TEST(OutputFolder, AStoredFolderIsCheckedAgain) {
    const TempFolder folder;
    std::filesystem::create_directory(folder.path() / "out");
    const auto picked = output_folder(folder.path() / "out/.");
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(*picked, std::filesystem::canonical(folder.path() / "out"));
    EXPECT_TRUE(still_output_folder(*picked).has_value());

    std::filesystem::rename(folder.path() / "out", folder.path() / "renamed");
    EXPECT_EQ(still_output_folder(*picked).error(), kFolderGoneMessage);
    // A link now standing at the old place resolves elsewhere: not the folder that was chosen.
    std::filesystem::create_directory_symlink(folder.path() / "renamed", folder.path() / "out");
    EXPECT_EQ(still_output_folder(*picked).error(), kFolderGoneMessage);
    std::filesystem::remove(folder.path() / "out");
    folder.write("out", "now a file");
    EXPECT_EQ(still_output_folder(*picked).error(), kFolderGoneMessage);
}

// The tmpfs holds 64 KiB, so a 1 MiB output cannot fit, and the folder must then hold neither a
// partial file nor a temporary one.
TEST(OutputFile, AFullDiskLeavesNoFileAndNoTemporaryFile) {
    const TempFolder folder;
    const auto mounted =
        SmallMount::mount(folder.path() / "small", 64 * 1024, MountAccess::ReadWrite);
    if (!mounted) {
        GTEST_SKIP() << "a small tmpfs cannot be mounted here";
    }
    const std::vector<std::uint8_t> bytes(1'048'576, 'x');
    EXPECT_EQ(write_conversion_file(mounted->path(), "big-converted.md", bytes).error(),
              kNotSavedMessage);
    EXPECT_TRUE(names_in(mounted->path()).empty());
    // The same folder still takes an output that fits.
    const std::vector<std::uint8_t> small(100, 'y');
    EXPECT_TRUE(write_conversion_file(mounted->path(), "small-converted.md", small).has_value());
    EXPECT_EQ(names_in(mounted->path()), std::vector<std::string>{"small-converted.md"});
}

// Uses a read-only mount when one can be made, otherwise the folder's permission bits.
TEST(OutputFile, AReadOnlyFolderLeavesNoFileAndNoTemporaryFile) {
    const TempFolder folder;
    auto mounted = SmallMount::mount(folder.path() / "locked", 64 * 1024, MountAccess::ReadOnly);
    std::filesystem::path target_folder = folder.path() / "locked";
    if (!mounted) {
        // Without the right to mount, permission bits make a read-only folder for anyone but
        // the superuser.
        if (::geteuid() == 0) {
            GTEST_SKIP() << "no read-only folder can be made here";
        }
        ::chmod(target_folder.c_str(), 0555);
    }
    const std::vector<std::uint8_t> bytes{'x'};
    EXPECT_EQ(write_conversion_file(target_folder, "a-converted.md", bytes).error(),
              kNotSavedMessage);
    // The refused write must leave the folder empty.
    EXPECT_TRUE(names_in(target_folder).empty());
    ::chmod(target_folder.c_str(), 0755);
}

} // namespace
} // namespace quorvello::host::output
