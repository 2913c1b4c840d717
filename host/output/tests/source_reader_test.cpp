/*
 * Tests read_import_source and read_import_sources on files written into a temporary folder. It
 * covers kinds and size limits per extension, UTF-8 and byte-order-mark handling, and refusal of
 * links, folders, missing files and FIFOs. It also covers the batch count and byte limits. The
 * FIFO tests run the read on another thread and fail if no answer comes within five seconds.
 */
#include "host/output/source_reader.h"
#include "platform/tests/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvello::host::output {
namespace {

using platform::testing::TempFolder;

TEST(SourceReader, ReadsLikeThePickers) {
    const TempFolder folder;
    // Both leading marks are removed, and the upper-case .TXT still gives kind txt, with text and
    // no bytes.
    const auto text = read_import_source(folder.write("Notes.TXT", "\xEF\xBB\xBF\xEF\xBB\xBFhi"));
    EXPECT_EQ(text.kind, "txt");
    EXPECT_EQ(text.text.value_or("?"), "hi");
    EXPECT_FALSE(text.bytes.has_value());
    EXPECT_FALSE(text.error.has_value());

    // Binary kinds carry bytes instead of text.
    const auto binary = read_import_source(folder.write("a.docx", "PK"));
    EXPECT_EQ(binary.kind, "docx");
    EXPECT_EQ(binary.bytes->size(), 2u);

    // One byte that is not valid UTF-8 turns the whole result to unknown with the UTF-8 message.
    const auto latin = read_import_source(folder.write("l.md", "caf\xE9"));
    EXPECT_EQ(latin.kind, "unknown");
    EXPECT_EQ(latin.error.value_or(""), kNotUtf8Message);

    // The html limit is inclusive: 500,000 bytes are read whole and one more is refused.
    const auto big = read_import_source(folder.write("big.html", std::string(500'001, 'a')));
    EXPECT_EQ(big.error.value_or(""), kUnreadableMessage);
    const auto exact = read_import_source(folder.write("exact.html", std::string(500'000, 'a')));
    EXPECT_FALSE(exact.error.has_value());
    EXPECT_EQ(exact.text->size(), 500'000u);

    // An unsupported extension is refused, but the result still carries the file's name.
    const auto other = read_import_source(folder.write("x.rtf", "{}"));
    EXPECT_EQ(other.error.value_or(""), kUnreadableMessage);
    EXPECT_EQ(other.name, "x.rtf");

    // A link is refused even though its target is a readable docx; a missing file and a folder get
    // the same message.
    std::filesystem::create_symlink(folder.path() / "a.docx", folder.path() / "link.docx");
    EXPECT_EQ(read_import_source(folder.path() / "link.docx").error.value_or(""),
              kUnreadableMessage);
    EXPECT_EQ(read_import_source(folder.path() / "none.md").error.value_or(""), kUnreadableMessage);
    std::filesystem::create_directory(folder.path() / "folder.md");
    EXPECT_EQ(read_import_source(folder.path() / "folder.md").error.value_or(""),
              kUnreadableMessage);
}

TEST(SourceReader, KindsAndLimitsByExtension) {
    const TempFolder folder;
    struct Case {
        std::string name;
        std::size_t limit;
        std::string kind;
    };
    // Each name is written once at its limit, which must be read whole, and once a byte over,
    // which must come back unknown with neither text nor bytes. The mixed-case names show the
    // extension is lower-cased first.
    const std::vector<Case> cases{
        {"a.md", 8 * 1'048'576, "md"},      {"a.markdown", 8 * 1'048'576, "md"},
        {"a.MDOWN", 8 * 1'048'576, "md"},   {"a.pdf", 8 * 1'048'576, "pdf"},
        {"a.png", 8 * 1'048'576, "image"},  {"a.JPG", 8 * 1'048'576, "image"},
        {"a.jpeg", 8 * 1'048'576, "image"}, {"a.bmp", 8 * 1'048'576, "image"},
        {"a.webp", 8 * 1'048'576, "image"}, {"a.xlsx", 8 * 1'048'576, "xlsx"},
        {"a.pptx", 8 * 1'048'576, "pptx"},  {"a.docx", 2 * 1'048'576, "docx"},
        {"a.txt", 500'000, "txt"},          {"a.htm", 500'000, "html"},
        {"a.Html", 500'000, "html"},
    };
    for (const Case &row : cases) {
        const auto at_limit =
            read_import_source(folder.write(row.name, std::string(row.limit, 'a')));
        EXPECT_FALSE(at_limit.error.has_value()) << row.name;
        EXPECT_EQ(at_limit.kind, row.kind) << row.name;
        // Text kinds fill text and the others fill bytes, so the size is taken from whichever is
        // set.
        const std::size_t size = at_limit.text ? at_limit.text->size() : at_limit.bytes->size();
        EXPECT_EQ(size, row.limit) << row.name;
        const auto over =
            read_import_source(folder.write(row.name, std::string(row.limit + 1, 'a')));
        EXPECT_EQ(over.kind, "unknown") << row.name;
        EXPECT_EQ(over.error.value_or(""), kUnreadableMessage) << row.name;
        EXPECT_FALSE(over.text.has_value() || over.bytes.has_value()) << row.name;
    }
}

TEST(SourceReader, AFifoIsRefusedWithoutWaitingForAWriter) {
    const TempFolder folder;
    const auto fifo = folder.path() / "pipe.md";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A blocking open of a FIFO waits for a writer forever; the answer must come at once.
    auto answer = std::async(std::launch::async, [&] { return read_import_source(fifo); });
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(5)), std::future_status::ready)
        << "reading a FIFO hung";
    const auto source = answer.get();
    EXPECT_EQ(source.kind, "unknown");
    EXPECT_EQ(source.error.value_or(""), kUnreadableMessage);
}

TEST(SourceReader, AFifoSwappedInForTheFileIsRefusedToo) {
    const TempFolder folder;
    const auto path = folder.write("swap.txt", "was a file");
    // The file is replaced by a FIFO of the same name between the picker's answer and the
    // read: whatever was looked at before, the descriptor itself is what is checked.
    std::filesystem::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    auto answer = std::async(std::launch::async, [&] { return read_import_source(path); });
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(answer.get().error.value_or(""), kUnreadableMessage);
    // If the reader had blocked, a writer opening now would release it; open one without
    // blocking so the test itself can never hang.
    const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    // With no reader on the FIFO this non-blocking open fails, the expected case, and then nothing
    // needs closing.
    if (writer >= 0) {
        ::close(writer);
    }
}

TEST(SourceReader, BuffersAreSizedFromTheFile) {
    const TempFolder folder;
    const auto small = read_import_source(folder.write("tiny.pdf", "%PDF"));
    ASSERT_TRUE(small.bytes.has_value());
    EXPECT_EQ(small.bytes->size(), 4u);
    // Not an 8 MiB buffer cut down: the allocation follows the file's size.
    EXPECT_LT(small.bytes->capacity(), 64u);
}

TEST(SourceReader, AnOversizedSparseFileIsRefusedWithoutReadingIt) {
    const TempFolder folder;
    const auto path = folder.write("huge.pdf", "");
    // 4 << 30 is a 4 GiB sparse file. The two-second bound shows it is refused without being read
    // through.
    std::filesystem::resize_file(path, 4ULL << 30);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(read_import_source(path).error.value_or(""), kUnreadableMessage);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
}

TEST(SourceReader, TextLosesEveryLeadingByteOrderMarkOnly) {
    const TempFolder folder;
    const std::vector<std::pair<std::string, std::string>> cases{
        {"\xEF\xBB\xBF\xEF\xBB\xBF# Two marks", "# Two marks"},
        {"\xEF\xBB\xBF# One", "# One"},
        {"# None\xEF\xBB\xBF", "# None\xEF\xBB\xBF"},
        {"\xEF\xBB\xBF", ""},
        {"", ""},
    };
    for (const auto &[bytes, expected] : cases) {
        const auto source = read_import_source(folder.write("bom.md", bytes));
        EXPECT_EQ(source.text.value_or("?"), expected);
    }
}

TEST(SourceReader, BatchLimits) {
    const TempFolder folder;
    // Nine copies of one path are refused by count alone. Eight are accepted as eight entries, so
    // repeats are not merged.
    std::vector<std::filesystem::path> nine(9, folder.write("a.md", "x"));
    EXPECT_EQ(read_import_sources(nine).error(), kTooManyFilesMessage);
    nine.pop_back();
    const auto eight = read_import_sources(nine);
    ASSERT_TRUE(eight.has_value());
    EXPECT_EQ(eight->size(), 8u);
    // Each copy is 8 MiB, the md limit. Four make exactly 32 MiB and pass, five make 40 MiB and
    // fail, so the batch limit is inclusive.
    const auto large = folder.write("large.md", std::string(8 * 1'048'576, 'a'));
    const std::vector<std::filesystem::path> five(5, large);
    EXPECT_EQ(read_import_sources(five).error(), kBatchTooLargeMessage);
    const std::vector<std::filesystem::path> four(4, large);
    EXPECT_TRUE(read_import_sources(four).has_value());
}

} // namespace
} // namespace quorvello::host::output
