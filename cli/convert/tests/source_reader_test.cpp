/*
 * Tests how read_import_source turns one path into an import source (kind, plus text, bytes or an
 * error sentence) and how read_import_sources limits a batch by file count and total size.
 */
#include "cli/convert/source_reader.h"
#include "platform/tests/temp_folder.h"

#include <gtest/gtest.h>

namespace quorvello::convert {
namespace {

TEST(SourceReader, ReadsLikeThePickers) {
    const platform::testing::TempFolder folder;
    // Both leading three-byte sequences are stripped, the upper-case extension still gives the
    // kind txt, and a text kind carries text but no bytes.
    const auto text = read_import_source(folder.write("Notes.TXT", "\xEF\xBB\xBF\xEF\xBB\xBFhi"));
    EXPECT_EQ(text.kind, "txt");
    EXPECT_EQ(text.text.value_or("?"), "hi");
    EXPECT_FALSE(text.bytes.has_value());

    const auto binary = read_import_source(folder.write("a.docx", "PK"));
    EXPECT_EQ(binary.kind, "docx");
    EXPECT_EQ(binary.bytes->size(), 2u);

    // A .md file that is not UTF-8 gets the kind unknown and the encoding sentence.
    const auto latin = read_import_source(folder.write("l.md", "caf\xE9"));
    EXPECT_EQ(latin.kind, "unknown");
    EXPECT_EQ(latin.error.value_or(""), kNotUtf8Message);

    // 500,000 bytes is the limit for this HTML file: one byte more is refused, and the exact size
    // is accepted.
    const auto big = read_import_source(folder.write("big.html", std::string(500'001, 'a')));
    EXPECT_EQ(big.error.value_or(""), kUnreadableMessage);
    const auto exact = read_import_source(folder.write("exact.html", std::string(500'000, 'a')));
    EXPECT_FALSE(exact.error.has_value());

    const auto other = read_import_source(folder.write("x.rtf", "{}"));
    EXPECT_EQ(other.error.value_or(""), kUnreadableMessage);
    EXPECT_EQ(other.name, "x.rtf");

    // A symbolic link to a readable file is refused with the same sentence as a missing file.
    std::filesystem::create_symlink(folder.path() / "a.docx", folder.path() / "link.docx");
    EXPECT_EQ(read_import_source(folder.path() / "link.docx").error.value_or(""),
              kUnreadableMessage);
    EXPECT_EQ(read_import_source(folder.path() / "none.md").error.value_or(""), kUnreadableMessage);
}

TEST(SourceReader, BatchLimits) {
    const platform::testing::TempFolder folder;
    // Nine copies of one path: duplicates count toward the limit of eight.
    std::vector<std::filesystem::path> nine(9, folder.write("a.md", "x"));
    EXPECT_EQ(read_import_sources(nine).error(), kTooManyFilesMessage);
    nine.pop_back();
    const auto eight = read_import_sources(nine);
    ASSERT_TRUE(eight.has_value());
    EXPECT_EQ(eight->size(), 8u);
    // Five 8 MiB files, 40 MiB in all, exceed the batch total.
    const auto large = folder.write("large.md", std::string(8 * 1'048'576, 'a'));
    const std::vector<std::filesystem::path> five(5, large);
    EXPECT_EQ(read_import_sources(five).error(), kBatchTooLargeMessage);
}

} // namespace
} // namespace quorvello::convert
