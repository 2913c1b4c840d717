// Our workbooks and decks opened by LibreOffice and printed to PDF; pdftotext must find the
// cell texts and slide titles. Skipped where LibreOffice or pdftotext is not installed.
#include "engine/export/pptx_export.h"
#include "engine/export/xlsx_export.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace quorvello::exports {
namespace {

namespace fs = std::filesystem;

// Fixed install path, checked in SetUp before any test runs the converter.
constexpr const char *kOffice = "/usr/bin/soffice";

// Reads the command's standard output in 4096-byte chunks until fread returns 0; pclose runs
// through the unique_ptr deleter. A failed popen gives an empty string, and the exit status is
// never read.
std::string run_output(const std::string &command) {
    std::string output;
    std::unique_ptr<FILE, int (*)(FILE *)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) {
        return output;
    }
    std::array<char, 4096> buffer{};
    while (const auto read = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) {
        output.append(buffer.data(), read);
    }
    return output;
}

class OfficeExportInterop : public ::testing::Test {
protected:
    // The LibreOffice user profile directory is named after the process id. All tests of the suite
    // share it, and it is deleted only once, after the last test.
    static fs::path profile() {
        return fs::temp_directory_path() /
               ("quorvello-office-export-profile-" + std::to_string(::getpid()));
    }
    static void TearDownTestSuite() {
        std::error_code ignored;
        fs::remove_all(profile(), ignored);
    }
    // Tests are skipped, not failed, when either tool is missing. The working directory is per
    // process too, and it is created here and removed after each test.
    void SetUp() override {
        if (!fs::exists(kOffice) || !fs::exists("/usr/bin/pdftotext")) {
            GTEST_SKIP() << "LibreOffice or pdftotext is not installed";
        }
        m_dir =
            fs::temp_directory_path() / ("quorvello-office-export-" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }

    // Writes `bytes` as `name`, prints it to PDF with LibreOffice and returns the PDF's path.
    fs::path to_pdf(const std::string &name, const std::vector<std::uint8_t> &bytes) {
        const fs::path source = m_dir / name;
        std::ofstream(source, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        // `timeout 180` bounds a hung conversion, and all converter output is discarded.
        // LibreOffice writes the PDF into the working directory under the source's stem, which is
        // the path returned. The profile given through -env:UserInstallation keeps conversions
        // from using the default profile.
        const std::string command = "timeout 180 " + std::string(kOffice) +
                                    " -env:UserInstallation=file://" + profile().string() +
                                    " --headless --convert-to pdf --outdir '" + m_dir.string() +
                                    "' '" + source.string() + "' >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return m_dir / (source.stem().string() + ".pdf");
    }

    fs::path m_dir;
};

// The cell texts include `&`, `<`, `>` and accented letters, which must come back unescaped in the
// printed text. The heading and closing paragraph are expected as well.
TEST_F(OfficeExportInterop, WorkbookOpensAndShowsItsCells) {
    const auto bytes = workbook_bytes("# Sales: Q1\n\n| Region | Total |\n|---|---|\n"
                                      "| A&B | 42 |\n| Ünïcode | <7> |\n\n"
                                      "A closing note.\n");
    ASSERT_TRUE(bytes) << bytes.error().message;
    const auto pdf = to_pdf("book.xlsx", *bytes);
    ASSERT_TRUE(fs::exists(pdf));
    const auto text = run_output("pdftotext '" + pdf.string() + "' -");
    for (const char *expected : {"Region", "Total", "A&B", "42", "Ünïcode", "<7>", "Text",
                                 "Sales: Q1", "A closing note."}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    }
}

// Three pages are expected: the text before the first heading, the level-one section and the
// level-two section. 960 by 540 points is a 16:9 page. pdfinfo's fixed-width labels are matched
// with their exact spacing.
TEST_F(OfficeExportInterop, DeckOpensWithOnePagePerSlideOnTheWideLayout) {
    const auto bytes = presentation_bytes("Opening words.\n\n# Quarterly plan\n\nGrowth & hiring\n"
                                          "\n- first item\n- second item\n\n## Risks\n\n"
                                          "Budget <tight>\n");
    ASSERT_TRUE(bytes) << bytes.error().message;
    const auto pdf = to_pdf("deck.pptx", *bytes);
    ASSERT_TRUE(fs::exists(pdf));
    const auto text = run_output("pdftotext '" + pdf.string() + "' -");
    for (const char *expected : {"Document", "Opening words.", "Quarterly plan", "Growth & hiring",
                                 "second item", "Risks", "Budget <tight>"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    }
    const auto info = run_output("pdfinfo '" + pdf.string() + "'");
    EXPECT_NE(info.find("Pages:           3"), std::string::npos) << info;
    EXPECT_NE(info.find("Page size:       960"), std::string::npos) << info;
    EXPECT_NE(info.find(" x 540 pts"), std::string::npos) << info;
    EXPECT_NE(info.find("Title:           Quorvello document"), std::string::npos) << info;
    EXPECT_NE(info.find("Author:          Quorvello"), std::string::npos) << info;
    EXPECT_NE(info.find("Subject:         Converted document"), std::string::npos) << info;
}

} // namespace
} // namespace quorvello::exports
