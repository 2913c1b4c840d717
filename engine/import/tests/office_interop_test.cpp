// Workbooks and decks written by LibreOffice, read by our importer. Skipped where LibreOffice
// is not installed.
#include "engine/import/office_import.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace quorvello::imports {
namespace {

namespace fs = std::filesystem;

// A fixed path: SetUp skips every test when nothing is at this path, even if LibreOffice is
// installed somewhere else.
constexpr const char *kOffice = "/usr/bin/soffice";

// Each test writes a source file, converts it with LibreOffice into a scratch directory, and feeds
// the converted bytes to import_xlsx or import_pptx.
class OfficeInterop : public ::testing::Test {
protected:
    // One LibreOffice profile for the whole suite: creating it is most of a conversion's time.
    static fs::path profile() {
        // Keyed by process id, so test processes running at the same time never share a profile;
        // within one process every test reuses it until TearDownTestSuite removes it.
        return fs::temp_directory_path() /
               ("quorvello-office-import-profile-" + std::to_string(::getpid()));
    }
    static void TearDownTestSuite() {
        std::error_code ignored;
        // The error_code overload keeps teardown from throwing when the profile was never created,
        // for example when every test was skipped.
        fs::remove_all(profile(), ignored);
    }

    void SetUp() override {
        if (!fs::exists(kOffice)) {
            GTEST_SKIP() << "LibreOffice is not installed";
        }
        // The same path for every test in a process, but TearDown deletes it after each test, so
        // each one starts empty; its name differs from the profile's, so that deletion leaves the
        // profile alone.
        m_dir =
            fs::temp_directory_path() / ("quorvello-office-import-" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }

    // Converts `name` (written with `content`) to `format` with a private LibreOffice profile
    // and returns the converted file's bytes.
    std::vector<std::uint8_t> convert(const std::string &name, const std::string &content,
                                      const std::string &format) {
        const fs::path source = m_dir / name;
        // The temporary stream is flushed and closed at the end of this statement, before
        // LibreOffice reads the file.
        std::ofstream(source, std::ios::binary) << content;
        // timeout 180 ends a hung conversion, the single quotes keep paths with spaces intact, and
        // all console output is discarded.
        const std::string command =
            "timeout 180 " + std::string(kOffice) + " -env:UserInstallation=file://" +
            profile().string() + " --headless --convert-to " + format + " --outdir '" +
            (m_dir / "out").string() + "' '" + source.string() + "' >/dev/null 2>&1";
        // EXPECT rather than ASSERT, so a failed conversion still returns; the result is then
        // usually empty bytes, which each test rejects with ASSERT_FALSE.
        EXPECT_EQ(std::system(command.c_str()), 0);
        // LibreOffice names its output after the source stem, so old.fods converted to xlsx is
        // read back as out/old.xlsx.
        const fs::path converted = m_dir / "out" / (source.stem().string() + "." + format);
        std::ifstream file(converted, std::ios::binary);
        // If the converted file is missing the stream fails and this returns an empty vector.
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    static std::expected<std::string, jobs::Error> import(std::vector<std::uint8_t> bytes,
                                                          const char *kind) {
        ImportSource source{"file", kind, std::nullopt, std::move(bytes), std::nullopt};
        std::string notice;
        ImportOptions options;
        // Only the last sentence reported is kept; a successful import must have reported at least
        // one.
        options.notice = [&notice](const std::string &sentence) { notice = sentence; };
        // Any kind other than "xlsx" is sent to the deck importer.
        auto markdown = std::string(kind) == "xlsx" ? import_xlsx(source, options)
                                                    : import_pptx(source, options);
        if (markdown) {
            EXPECT_FALSE(notice.empty());
        }
        return markdown;
    }

    fs::path m_dir;
};

// The expected Markdown takes the sheet heading from the file stem ("data") and shows cells as
// they appear: 2024-02-29 as a date, 12.5% and 50% with their signs, and 3 and 4.25 unchanged.
TEST_F(OfficeInterop, ReadsWorkbookWithDatesAndPercentagesFromCsv) {
    const auto bytes = convert("data.csv",
                               "Name,Date,Share,Count\nAlpha,2024-01-01,12.5%,3\n"
                               "Beta,2024-02-29,50%,4.25\n",
                               "xlsx");
    ASSERT_FALSE(bytes.empty());
    const auto markdown = import(bytes, "xlsx");
    ASSERT_TRUE(markdown) << markdown.error().message;
    EXPECT_EQ(*markdown, "## data\n\n"
                         "| Name | Date | Share | Count |\n"
                         "| --- | --- | --- | --- |\n"
                         "| Alpha | 2024-01-01 | 12.5% | 3 |\n"
                         "| Beta | 2024-02-29 | 50% | 4.25 |");
}

// The workbook counts dates from 1904-01-01; the cell must still read 2024-01-01, so the importer
// has to honour that date system, since a reader using the 1900 system would be about four years
// off.
TEST_F(OfficeInterop, ReadsA1904SystemWorkbook) {
    const std::string fods =
        R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:automatic-styles><number:date-style style:name="N1"><number:year number:style="long"/><number:text>-</number:text><number:month number:style="long"/><number:text>-</number:text><number:day number:style="long"/></number:date-style><style:style style:name="ce1" style:family="table-cell" style:data-style-name="N1"/></office:automatic-styles>
<office:body><office:spreadsheet><table:calculation-settings><table:null-date table:date-value="1904-01-01"/></table:calculation-settings>
<table:table table:name="Old"><table:table-row><table:table-cell office:value-type="string"><text:p>When</text:p></table:table-cell></table:table-row>
<table:table-row><table:table-cell table:style-name="ce1" office:value-type="date" office:date-value="2024-01-01"><text:p>2024-01-01</text:p></table:table-cell></table:table-row></table:table></office:spreadsheet></office:body></office:document>)";
    const auto bytes = convert("old.fods", fods, "xlsx");
    ASSERT_FALSE(bytes.empty());
    const auto markdown = import(bytes, "xlsx");
    ASSERT_TRUE(markdown) << markdown.error().message;
    EXPECT_EQ(*markdown, "## Old\n\n| When |\n| --- |\n| 2024-01-01 |");
}

// Each slide title becomes a ## heading and each outline paragraph its own block, the literal *
// must come back escaped as \*, and the title-only second slide must end in the "[No extractable
// text]" marker.
TEST_F(OfficeInterop, ReadsADeckWithTitlesAndText) {
    const std::string fodp =
        R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.presentation">
<office:body><office:presentation>
<draw:page draw:name="page1"><draw:frame presentation:class="title" svg:x="1cm" svg:y="1cm" svg:width="20cm" svg:height="2cm"><draw:text-box><text:p>Plan</text:p></draw:text-box></draw:frame>
<draw:frame presentation:class="outline" svg:x="1cm" svg:y="4cm" svg:width="20cm" svg:height="8cm"><draw:text-box><text:p>Q1 * goals</text:p><text:p>Hire two people</text:p></draw:text-box></draw:frame></draw:page>
<draw:page draw:name="page2"><draw:frame presentation:class="title" svg:x="1cm" svg:y="1cm" svg:width="20cm" svg:height="2cm"><draw:text-box><text:p>Review</text:p></draw:text-box></draw:frame></draw:page>
</office:presentation></office:body></office:document>)";
    const auto bytes = convert("deck.fodp", fodp, "pptx");
    ASSERT_FALSE(bytes.empty());
    const auto markdown = import(bytes, "pptx");
    ASSERT_TRUE(markdown) << markdown.error().message;
    EXPECT_EQ(*markdown, "## Plan\n\nQ1 \\* goals\n\nHire two people\n\n## Review\n\n"
                         "[No extractable text]");
}

} // namespace
} // namespace quorvello::imports
