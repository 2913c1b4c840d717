/*
 * Tests the naming and writing of converted files. conversion_output_name builds a
 * "<stem>-converted.<ext>" name or refuses a format, write_new_file stores bytes only under a name
 * that is not yet taken, and output_folder checks the target folder. Each test works in its own
 * TempFolder.
 */
#include "cli/convert/output_file.h"
#include "platform/tests/temp_folder.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorvello::convert {
namespace {

TEST(OutputName, FollowsTheNamingRule) {
    // Dots and spaces are trimmed from both ends of the stem, and an empty stem becomes
    // "Document". "images" gives .zip. In "a:b…c" the colon and the following byte each become one
    // underscore, and a two-byte sequence in "r…x" becomes one as well. A name that is not valid
    // UTF-8 falls back to Document. Stems of 150 characters are cut to 100, which also drops the
    // trailing two-byte character.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases{
        {"report.pdf", "md", "report-converted.md"},
        {"...md", "md", "Document-converted.md"},
        {"a:b\x01"
         "c.docx",
         "docx", "a_b_c-converted.docx"},
        {" .notes. .txt", "images", "notes-converted.zip"},
        {"notes", "html", "notes-converted.html"},
        {"r\xC2\x85"
         "x.md",
         "md", "r_x-converted.md"},
        {"bad\xFF.md", "md", "Document-converted.md"},
        {std::string(150, 'a') + ".md", "md", std::string(100, 'a') + "-converted.md"},
        {std::string(150, 'a') + "\xC3\xA9" + ".md", "txt",
         std::string(100, 'a') + "-converted.txt"},
    };
    for (const auto &[name, format, expected] : cases) {
        const auto got = conversion_output_name(name, format);
        ASSERT_TRUE(got.has_value()) << name;
        EXPECT_EQ(*got, expected) << name;
    }
    // An unsupported format gets a sentence, not a name.
    EXPECT_EQ(conversion_output_name("a.md", "rtf").error(), "Choose a supported output format.");
}

TEST(OutputFile, NeverOverwritesAndLeavesNoTemporaryFile) {
    const platform::testing::TempFolder folder;
    const std::vector<std::uint8_t> first{'o', 'n', 'e'};
    const std::vector<std::uint8_t> second{'t', 'w', 'o'};
    const auto written = write_new_file(folder.path(), "a-converted.md", first);
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(platform::testing::read_bytes(*written), "one");
    // A second write under a taken name is refused with kExistsMessage, and the first content
    // stays as it was.
    const auto again = write_new_file(folder.path(), "a-converted.md", second);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error(), kExistsMessage);
    EXPECT_EQ(platform::testing::read_bytes(*written), "one");
    std::size_t files = 0;
    // Exactly one entry proves that neither the write nor the refusal left a temporary file
    // behind.
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator(folder.path())) {
        ++files;
    }
    EXPECT_EQ(files, 1u);
}

TEST(OutputFile, RefusesMissingFoldersAndHugeOutputs) {
    const platform::testing::TempFolder folder;
    EXPECT_EQ(output_folder(folder.path() / "missing").error(), kFolderUnavailableMessage);
    const auto file = folder.write("plain.txt", "x");
    EXPECT_EQ(output_folder(file).error(), kChooseFolderMessage);
    // Writing into a missing folder reports kNotSavedMessage, a different sentence from the one
    // output_folder gives for the same folder.
    const auto gone =
        write_new_file(folder.path() / "missing", "a.md", std::vector<std::uint8_t>{1});
    EXPECT_EQ(gone.error(), kNotSavedMessage);
    // One byte over 16 MiB is refused; a file of exactly 16 MiB is not tested here.
    const std::vector<std::uint8_t> huge(16 * 1'048'576 + 1, 0);
    EXPECT_EQ(write_new_file(folder.path(), "big.md", huge).error(), "Output exceeds 16 MiB.");
}

} // namespace
} // namespace quorvello::convert
