/*
 * Checks package_docx, zip_bytes, zip_bytes_at and dos_timestamp byte by byte and by reading the
 * archives back. u16 and u32 read little-endian fields at fixed offsets, and layout_of finds the
 * central directory through the 22-byte end record. local_time builds the std::tm inputs. The
 * cases pin the exact layout of a one-entry archive, the order and replacement rules of
 * ArchiveEntries, and when each writer sets the UTF-8 name flag (bit 11). They also cover the DOS
 * date and time encoding with its 1980 to 2099 range, the deflate method field, and the refusals
 * for names and counts the format cannot hold.
 */
#include "engine/zip/archive_writer.h"

#include "engine/zip/package_reader.h"

#include <gtest/gtest.h>

#include <ctime>
#include <ostream>
#include <string>
#include <vector>

namespace quorvello::zip {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Little-endian, low byte first. at() throws on an index past the end, so a short archive fails
// the test instead of reading out of bounds.
std::uint16_t u16(const Bytes &b, std::size_t at) {
    return static_cast<std::uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}
std::uint32_t u32(const Bytes &b, std::size_t at) {
    // Joins two u16 values, low half first.
    return static_cast<std::uint32_t>(u16(b, at)) |
           (static_cast<std::uint32_t>(u16(b, at + 2)) << 16);
}

std::tm local_time(int year, int month, int day, int hour, int minute, int second) {
    // std::tm counts years from 1900 and months from 0. Every other field stays zero.
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return tm;
}

/// Offsets of the local headers, read back through the central directory.
struct Layout {
    // Both fields come from the end record, so this assumes the archive has no trailing comment.
    std::size_t directory_offset = 0;
    std::size_t entries = 0;
};

Layout layout_of(const Bytes &archive) {
    const std::size_t end = archive.size() - 22;
    // The end record is the last 22 bytes. Offset 16 holds the central directory's start and
    // offset 10 the total entry count. In the one-entry archive below, the end record starts at 91
    // and the directory offset read is 40.
    return Layout{u32(archive, end + 16), u16(archive, end + 10)};
}

TEST(PackageDocx, NoEntriesIsExactlyTheEndRecord) {
    const auto archive = package_docx(ArchiveEntries{});
    ASSERT_TRUE(archive.has_value());
    // The end-record signature followed by 18 zero bytes: disk numbers, both entry counts,
    // directory size, directory offset and comment length.
    const Bytes expected{0x50, 0x4B, 0x05, 0x06, 0, 0, 0, 0, 0, 0, 0,
                         0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(*archive, expected);
}

TEST(PackageDocx, WritesTheExactHeaderLayout) {
    ArchiveEntries entries;
    entries.set_text("a.xml", "hello");
    const auto written = package_docx(entries);
    ASSERT_TRUE(written.has_value());
    const Bytes &b = *written;
    // The CRC-32 of the five bytes "hello", written in both headers.
    const std::uint32_t crc_hello = 0x3610A686;
    // Local header.
    EXPECT_EQ(u32(b, 0), 0x04034B50u);
    // Version needed 20, flags with only bit 11 (UTF-8 name) set, method 0 (stored), time 0. The
    // date 33 is (0 << 9) | (1 << 5) | 1, the first of January 1980, so package_docx stamps a
    // fixed time.
    EXPECT_EQ(u16(b, 4), 20);
    EXPECT_EQ(u16(b, 6), 0x0800);
    EXPECT_EQ(u16(b, 8), 0);
    EXPECT_EQ(u16(b, 10), 0);
    EXPECT_EQ(u16(b, 12), 33);
    EXPECT_EQ(u32(b, 14), crc_hello);
    EXPECT_EQ(u32(b, 18), 5u);
    EXPECT_EQ(u32(b, 22), 5u);
    // The name length is 5 and there is no extra field, so the name starts at 30 and the data at
    // 35, ending at 40.
    EXPECT_EQ(u16(b, 26), 5);
    EXPECT_EQ(u16(b, 28), 0);
    EXPECT_EQ(std::string(b.begin() + 30, b.begin() + 40), "a.xmlhello");
    // Central directory header.
    const std::size_t c = 40;
    // The central header starts at 40 = 30 + 5 name bytes + 5 data bytes.
    EXPECT_EQ(u32(b, c), 0x02014B50u);
    EXPECT_EQ(u16(b, c + 4), 20);
    EXPECT_EQ(u16(b, c + 6), 20);
    EXPECT_EQ(u16(b, c + 8), 0x0800);
    EXPECT_EQ(u16(b, c + 10), 0);
    EXPECT_EQ(u16(b, c + 12), 0);
    EXPECT_EQ(u16(b, c + 14), 33);
    EXPECT_EQ(u32(b, c + 16), crc_hello);
    EXPECT_EQ(u32(b, c + 20), 5u);
    EXPECT_EQ(u32(b, c + 24), 5u);
    EXPECT_EQ(u16(b, c + 28), 5);
    // No extra field or comment, disk 0, internal and external attributes 0, and the local header
    // offset is 0.
    EXPECT_EQ(u16(b, c + 30), 0);
    EXPECT_EQ(u16(b, c + 32), 0);
    EXPECT_EQ(u16(b, c + 34), 0);
    EXPECT_EQ(u16(b, c + 36), 0);
    EXPECT_EQ(u32(b, c + 38), 0u);
    EXPECT_EQ(u32(b, c + 42), 0u);
    EXPECT_EQ(std::string(b.begin() + c + 46, b.begin() + c + 51), "a.xml");
    // End record.
    const std::size_t e = c + 51;
    // The end record starts at 40 + 46 + 5 = 91, so the archive is 113 bytes.
    ASSERT_EQ(b.size(), e + 22);
    EXPECT_EQ(u32(b, e), 0x06054B50u);
    EXPECT_EQ(u16(b, e + 4), 0);
    EXPECT_EQ(u16(b, e + 6), 0);
    EXPECT_EQ(u16(b, e + 8), 1);
    EXPECT_EQ(u16(b, e + 10), 1);
    // The directory size is 51 = 46 fixed bytes + the 5-byte name, and the directory starts at 40.
    EXPECT_EQ(u32(b, e + 12), 51u);
    EXPECT_EQ(u32(b, e + 16), 40u);
    EXPECT_EQ(u16(b, e + 20), 0);
}

// Setting an existing name again replaces its content but keeps its first position, so the count
// stays 3 and document.xml stays at index 1. Reading back through docx_parts checks the replaced
// non-ASCII content.
TEST(PackageDocx, KeepsTheGivenOrderAndReplacesInPlace) {
    ArchiveEntries entries;
    entries.set_text("[Content_Types].xml", "<Types/>");
    entries.set_text("word/document.xml", "<old/>");
    entries.set_bytes("word/media/image1.png", Bytes{0x89, 'P', 'N', 'G'});
    entries.set_text("word/document.xml", "<w:document>ü</w:document>");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries.entries()[1].name, "word/document.xml");
    const auto archive = package_docx(entries);
    ASSERT_TRUE(archive.has_value());
    const auto parts = docx_parts(*archive);
    ASSERT_TRUE(parts.has_value()) << parts.error().message;
    EXPECT_EQ(parts->at("word/document.xml"), "<w:document>ü</w:document>");
    EXPECT_EQ(parts->at("[Content_Types].xml"), "<Types/>");
    // Local headers follow the given order.
    EXPECT_EQ(std::string(archive->begin() + 30, archive->begin() + 49), "[Content_Types].xml");
}

enum class Writer { Docx, ZipStored, ZipDeflate };

struct FlagCase {
    const char *name;
    Writer writer;
    std::string entry_name;
    bool flagged;
};

void PrintTo(const FlagCase &c, std::ostream *os) {
    *os << c.name;
}

class Utf8FlagTest : public ::testing::TestWithParam<FlagCase> {};

// package_docx sets bit 11 even for ASCII names. zip_bytes_at sets it only for names with
// non-ASCII bytes. Offset 6 of the first local header and offset 8 of its central header must
// agree.
TEST_P(Utf8FlagTest, SetsBit11AsEachWriterPromises) {
    const FlagCase &c = GetParam();
    ArchiveEntries entries;
    entries.set_text(c.entry_name, "x");
    const std::tm when = local_time(2024, 5, 17, 13, 45, 59);
    const auto archive = c.writer == Writer::Docx ? package_docx(entries)
                         : c.writer == Writer::ZipStored
                             ? zip_bytes_at(entries, ZipMethod::Stored, when)
                             : zip_bytes_at(entries, ZipMethod::Deflate, when);
    ASSERT_TRUE(archive.has_value());
    const std::uint16_t expected = c.flagged ? 0x0800 : 0;
    EXPECT_EQ(u16(*archive, 6), expected);
    EXPECT_EQ(u16(*archive, layout_of(*archive).directory_offset + 8), expected);
}

INSTANTIATE_TEST_SUITE_P(
    ZipWrite, Utf8FlagTest,
    ::testing::Values(FlagCase{"DocxAscii", Writer::Docx, "word/document.xml", true},
                      FlagCase{"DocxAccented", Writer::Docx, "café.xml", true},
                      FlagCase{"StoredAscii", Writer::ZipStored, "page-1.png", false},
                      FlagCase{"StoredAccented", Writer::ZipStored, "café-1.png", true},
                      FlagCase{"DeflateAscii", Writer::ZipDeflate, "xl/workbook.xml", false},
                      FlagCase{"DeflateChinese", Writer::ZipDeflate, "页面-1.png", true}),
    [](const ::testing::TestParamInfo<FlagCase> &param) { return param.param.name; });

struct DateCase {
    const char *name;
    std::tm when;
    bool accepted;
    std::uint16_t time;
    std::uint16_t date;
};

void PrintTo(const DateCase &c, std::ostream *os) {
    *os << c.name;
}

class DosTimestampTest : public ::testing::TestWithParam<DateCase> {};

TEST_P(DosTimestampTest, EncodesOrRefuses) {
    const DateCase &c = GetParam();
    const auto stamp = dos_timestamp(c.when);
    ASSERT_EQ(stamp.has_value(), c.accepted);
    if (c.accepted) {
        EXPECT_EQ(stamp->time, c.time);
        EXPECT_EQ(stamp->date, c.date);
    } else {
        EXPECT_EQ(stamp.error().message,
                  "ZIP archives cannot store dates before 1980 or after 2099.");
    }
}

INSTANTIATE_TEST_SUITE_P(
    ZipWrite, DosTimestampTest,
    ::testing::Values(DateCase{"Afternoon", local_time(2024, 5, 17, 13, 45, 59), true,
                               static_cast<std::uint16_t>((13 << 11) | (45 << 5) | 29),
                               static_cast<std::uint16_t>((44 << 9) | (5 << 5) | 17)},
                      DateCase{"FirstDay", local_time(1980, 1, 1, 0, 0, 0), true, 0, 33},
                      DateCase{"LastDay", local_time(2099, 12, 31, 23, 59, 58), true,
                               static_cast<std::uint16_t>((23 << 11) | (59 << 5) | 29),
                               static_cast<std::uint16_t>((119 << 9) | (12 << 5) | 31)},
                      DateCase{"Before1980", local_time(1979, 12, 31, 23, 59, 59), false, 0, 0},
                      DateCase{"After2099", local_time(2100, 1, 1, 0, 0, 0), false, 0, 0}),
    [](const ::testing::TestParamInfo<DateCase> &param) { return param.param.name; });

TEST(ZipBytes, StampsEveryHeaderWithTheGivenTime) {
    ArchiveEntries entries;
    entries.set_text("a.txt", "a");
    entries.set_text("b.txt", "b");
    // Each stored entry takes 30 header bytes + 5 name bytes + 1 data byte, so the second local
    // header is at 36. 6 seconds encode as 3, and 2030 as 50.
    const auto archive = zip_bytes_at(entries, ZipMethod::Stored, local_time(2030, 2, 3, 4, 5, 6));
    ASSERT_TRUE(archive.has_value());
    const std::uint16_t time = (4 << 11) | (5 << 5) | 3;
    const std::uint16_t date = (50 << 9) | (2 << 5) | 3;
    for (std::size_t local : {std::size_t{0}, std::size_t{36}}) {
        EXPECT_EQ(u16(*archive, local + 10), time);
        EXPECT_EQ(u16(*archive, local + 12), date);
    }
    const std::size_t central = layout_of(*archive).directory_offset;
    EXPECT_EQ(u16(*archive, central + 12), time);
    EXPECT_EQ(u16(*archive, central + 14), date);
}

TEST(ZipBytes, UsesTheCurrentLocalDate) {
    ArchiveEntries entries;
    entries.set_text("a.txt", "a");
    const std::time_t now = std::time(nullptr);
    std::tm today{};
    localtime_r(&now, &today);
    const auto archive = zip_bytes(entries, ZipMethod::Stored);
    ASSERT_TRUE(archive.has_value());
    const std::uint16_t date = u16(*archive, 12);
    // The top seven bits of a DOS date hold years since 1980; only the year is compared with the
    // local clock.
    EXPECT_EQ((date >> 9) + 1980, today.tm_year + 1900);
}

TEST(ZipBytes, DeflateWritesMethod8AndReadsBack) {
    ArchiveEntries entries;
    std::string sheet = "<worksheet>";
    // 2,000 near-identical rows compress well, so the deflated archive must be under a quarter of
    // the sheet's size.
    for (int i = 0; i < 2000; ++i) {
        sheet += "<row r=\"" + std::to_string(i) + "\"><c><v>" + std::to_string(i * 7) +
                 "</v></c></row>";
    }
    sheet += "</worksheet>";
    entries.set_text("xl/workbook.xml", "<workbook/>");
    entries.set_text("xl/worksheets/sheet1.xml", sheet);
    entries.set_text("xl/worksheets/sheet2.xml", "");
    const auto archive = zip_bytes(entries, ZipMethod::Deflate);
    ASSERT_TRUE(archive.has_value());
    // Method field 8 (deflate) in the first local header. The empty sheet must still read back as
    // an empty string.
    EXPECT_EQ(u16(*archive, 8), 8);
    EXPECT_LT(archive->size(), sheet.size() / 4);
    const auto parts = office_parts(*archive, OfficeKind::Xlsx);
    ASSERT_TRUE(parts.has_value()) << parts.error().message;
    EXPECT_EQ(parts->at("xl/worksheets/sheet1.xml"), sheet);
    EXPECT_EQ(parts->at("xl/worksheets/sheet2.xml"), "");
}

TEST(ArchiveWriters, RefuseWhatTheFormatCannotHold) {
    ArchiveEntries bad_name;
    // A lone 0xFF byte can never appear in valid UTF-8.
    bad_name.set_text("bad\xFF.xml", "x");
    EXPECT_EQ(package_docx(bad_name).error().message, "An archive entry name is not valid UTF-8.");
    EXPECT_EQ(zip_bytes(bad_name, ZipMethod::Stored).error().message,
              "An archive entry name is not valid UTF-8.");

    ArchiveEntries long_name;
    // 65,536 does not fit the 16-bit name length field; the next case shows 65,535 still fits.
    long_name.set_text(std::string(65'536, 'n'), "x");
    EXPECT_EQ(package_docx(long_name).error().message,
              "This archive is too large for the ZIP format.");

    ArchiveEntries longest_name;
    longest_name.set_text(std::string(65'535, 'n'), "x");
    EXPECT_TRUE(package_docx(longest_name).has_value());

    ArchiveEntries many;
    // 65,536 entries overflow the 16-bit entry count of the end record.
    for (int i = 0; i < 65'536; ++i) {
        many.set_bytes(std::to_string(i), Bytes{});
    }
    EXPECT_EQ(zip_bytes(many, ZipMethod::Stored).error().message,
              "This archive is too large for the ZIP format.");
}

} // namespace
} // namespace quorvello::zip
