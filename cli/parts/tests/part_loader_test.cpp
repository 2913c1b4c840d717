/*
 * Checks the part loader against the parts built for the tests in QUORVELLO_PART_DIR. It covers
 * how folders follow from a program path, that each built part loads with this build's stamp and
 * answers the same table twice, and that each unusable case, from no folder to a stale stamp,
 * fails with the expected sentence.
 */
#include "cli/parts/part_loader.h"
#include "platform/tests/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace quorvello::parts {
namespace {

const std::string kBuiltParts = QUORVELLO_PART_DIR;

TEST(PartLoader, FoldersAreTheProgramsOwnThenThePartsFolderOfItsPrefix) {
    struct Case {
        std::string_view program;
        std::vector<std::string> folders;
    };
    // "quorvello" and "" hold no slash and so name no folder; "/quorvello" gives "/" alone, since
    // its empty folder has no parent.
    const Case cases[] = {
        {"/usr/bin/quorvello", {"/usr/bin", "/usr/lib/quorvello/parts"}},
        {"/opt/q/build/host/quorvello", {"/opt/q/build/host", "/opt/q/build/lib/quorvello/parts"}},
        {"/work/build/cli/convert/quorvello-convert",
         {"/work/build/cli/convert", "/work/build/cli/lib/quorvello/parts"}},
        {"/quorvello", {"/"}},
        {"quorvello", {}},
        {"", {}},
    };
    for (const Case &test : cases) {
        EXPECT_EQ(part_folders(test.program), test.folders) << test.program;
    }
}

TEST(PartLoader, EveryBuiltPartLoadsWithItsStampAndLoadsOnce) {
    // The nonexistent first folder checks that the search moves on to the next folder holding the
    // file.
    const std::vector<std::string> folders{"/nonexistent/folder", kBuiltParts};
    for (const PartName *part : {&kPdfReaderPart, &kPdfWriterPart, &kMathPart, &kPublisherPart}) {
        const auto first = load_part(*part, folders);
        ASSERT_TRUE(first) << first.error();
        EXPECT_EQ((*first)->version, kPartTableVersion) << part->file;
        EXPECT_EQ((*first)->build, kPartBuild) << part->file;
        const auto again = load_part(*part, folders);
        ASSERT_TRUE(again) << again.error();
        // Equal addresses show that the second load reaches the same loaded table.
        EXPECT_EQ(*again, *first) << part->file;
    }
    const auto reader = load_part(kPdfReaderPart, folders);
    ASSERT_TRUE(reader);
    // Reading the stamp pointer as the full table relies on each table starting with its stamp.
    EXPECT_NE(reinterpret_cast<const PdfReaderPartTable *>(*reader)->import_pdf, nullptr);
    const auto writer = load_part(kPdfWriterPart, folders);
    ASSERT_TRUE(writer);
    EXPECT_NE(reinterpret_cast<const PdfWriterPartTable *>(*writer)->write_pdf, nullptr);
    EXPECT_NE(reinterpret_cast<const PdfWriterPartTable *>(*writer)->write_image_pages, nullptr);
}

TEST(PartLoader, AnUnusablePartIsRefusedWithOneSentence) {
    const platform::testing::TempFolder folder;
    const std::string missing = (folder.path() / "missing").string();
    const std::string not_elf = (folder.path() / "not-elf").string();
    const std::string no_table = (folder.path() / "no-table").string();
    const std::string stale = (folder.path() / "stale").string();
    // Each bad case gets its own folder, so the file name stays the reader part's and only the
    // contents differ.
    std::filesystem::create_directories(not_elf);
    std::filesystem::create_directories(no_table);
    std::filesystem::create_directories(stale);
    platform::testing::write_bytes(std::filesystem::path(not_elf) / "libquorvello-pdf-reader.so",
                                   "not a shared object");
    // The publisher part under the PDF reader part's name: it loads, but holds no PDF reader table.
    std::filesystem::copy_file(kBuiltParts + "/libquorvello-publisher.so",
                               no_table + "/libquorvello-pdf-reader.so");
    // A part whose stamp carries the next table version.
    std::filesystem::copy_file(QUORVELLO_STALE_PART, stale + "/libquorvello-pdf-reader.so");
    struct Case {
        std::vector<std::string> folders;
        std::string sentence;
    };
    // Every failure that has a folder names the last path tried. The not-ELF case shows that a
    // present but broken first copy stops the search, even with a good copy in the next folder.
    const Case cases[] = {
        {{missing},
         "PDF reading is not available: " + missing +
             "/libquorvello-pdf-reader.so is missing or cannot be loaded."},
        {{},
         "PDF reading is not available: the part libquorvello-pdf-reader.so cannot be located."},
        {{not_elf, kBuiltParts},
         "PDF reading is not available: " + not_elf +
             "/libquorvello-pdf-reader.so is missing or cannot be loaded."},
        {{no_table},
         "PDF reading is not available: " + no_table +
             "/libquorvello-pdf-reader.so is missing or cannot be loaded."},
        {{stale},
         "PDF reading is not available: " + stale +
             "/libquorvello-pdf-reader.so is missing or cannot be loaded."},
    };
    // All five cases fail with the same sentence shape, differing only in the path.
    for (const Case &test : cases) {
        const auto loaded = load_part(kPdfReaderPart, test.folders);
        ASSERT_FALSE(loaded) << test.sentence;
        EXPECT_EQ(loaded.error(), test.sentence);
    }
}

} // namespace
} // namespace quorvello::parts
