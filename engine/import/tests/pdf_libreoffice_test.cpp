// PDFs written by LibreOffice from a flat OpenDocument file the test writes: a title page with
// a contents list, a page with a wrapped paragraph, a link, a ruled table and a picture, and a
// page with a side column, every page with a "N / M" footer. Skipped when LibreOffice or
// pdftotext is not installed.

#include "engine/import/dispatch.h"
#include "engine/ocr/png_encode.h"
#include "engine/pdf/page_material.h"
#include "engine/text/base64.h"
#include "platform/tests/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

namespace quorvello::imports {
namespace {

// Runs "command -v" through the shell with all output discarded; exit status 0 means the program
// was found on the PATH.
bool installed(const char *program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Wraps the path in single quotes so spaces in a temporary path survive the shell commands below.
std::string quoted(const std::filesystem::path &path) {
    return "'" + path.string() + "'";
}

// Builds a 160 by 100 gradient in which red is the column (0 to 159), green twice the row (0 to
// 198) and blue a constant 120. Pixels are pushed row by row, three bytes each, for 48,000 bytes,
// then encoded as PNG and base64 for the document's binary-data element.
std::string picture_base64() {
    ocr::RgbImage image;
    image.width = 160;
    image.height = 100;
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            image.rgb.push_back(static_cast<std::uint8_t>(x));
            image.rgb.push_back(static_cast<std::uint8_t>(y * 2));
            image.rgb.push_back(120);
        }
    }
    const auto png = ocr::encode_png(image);
    return text::encode_base64(std::string(png->begin(), png->end()));
}

// Returns a flat OpenDocument text whose styles set the page layout. BreakH2 starts a new page
// before "Introduction" and "Side notes", giving three pages, and the footer prints the current
// page and a page count of 3. Cell gives each table cell a 0.5pt border so the table is ruled.
// Sect splits the last page into columns of relative widths 7000 and 2600, and ColBreak pushes the
// margin notes into the narrow one.
std::string report_document() {
    std::string main_text;
    // Ten copies of the sentence make the main column long enough that the narrow column runs
    // beside many lines of it.
    for (int repeat = 0; repeat < 10; ++repeat) {
        main_text += "The main column carries the running text of the page while the notes sit "
                     "beside it in a narrow column of their own. ";
    }
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:xlink="http://www.w3.org/1999/xlink"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
 <office:styles>
  <style:style style:name="Standard" style:family="paragraph"><style:text-properties fo:font-size="11pt" style:font-name="Liberation Serif"/></style:style>
  <style:style style:name="Body" style:family="paragraph" style:parent-style-name="Standard"><style:paragraph-properties fo:margin-bottom="6pt"/></style:style>
  <style:style style:name="H1" style:family="paragraph" style:parent-style-name="Standard"><style:paragraph-properties fo:margin-bottom="10pt"/><style:text-properties fo:font-size="24pt" fo:font-weight="bold"/></style:style>
  <style:style style:name="H2" style:family="paragraph" style:parent-style-name="Standard"><style:paragraph-properties fo:margin-top="10pt" fo:margin-bottom="6pt"/><style:text-properties fo:font-size="15pt" fo:font-weight="bold"/></style:style>
  <style:style style:name="Foot" style:family="paragraph" style:parent-style-name="Standard"><style:paragraph-properties fo:text-align="center"/><style:text-properties fo:font-size="9pt"/></style:style>
 </office:styles>
 <office:automatic-styles>
  <style:page-layout style:name="PL"><style:page-layout-properties fo:page-width="21cm" fo:page-height="29.7cm" fo:margin-top="2cm" fo:margin-bottom="1cm" fo:margin-left="2cm" fo:margin-right="2cm"/><style:footer-style><style:header-footer-properties fo:min-height="1cm"/></style:footer-style></style:page-layout>
  <style:style style:name="Tbl" style:family="table"><style:table-properties style:width="15cm" table:align="left"/></style:style>
  <style:style style:name="Cell" style:family="table-cell"><style:table-cell-properties fo:padding="0.1cm" fo:border="0.5pt solid #000000"/></style:style>
  <style:style style:name="Sect" style:family="section"><style:section-properties><style:columns fo:column-count="2"><style:column style:rel-width="7000*" fo:start-indent="0cm" fo:end-indent="0.25cm"/><style:column style:rel-width="2600*" fo:start-indent="0.25cm" fo:end-indent="0cm"/></style:columns></style:section-properties></style:style>
  <style:style style:name="BreakH2" style:family="paragraph" style:parent-style-name="H2"><style:paragraph-properties fo:break-before="page"/></style:style>
  <style:style style:name="ColBreak" style:family="paragraph" style:parent-style-name="Body"><style:paragraph-properties fo:break-before="column"/></style:style>
 </office:automatic-styles>
 <office:master-styles>
  <style:master-page style:name="Standard" style:page-layout-name="PL"><style:footer><text:p text:style-name="Foot"><text:page-number text:select-page="current">1</text:page-number> / <text:page-count>3</text:page-count></text:p></style:footer></style:master-page>
 </office:master-styles>
 <office:body><office:text>
  <text:h text:style-name="H1" text:outline-level="1">Field Report</text:h>
  <text:p text:style-name="H2">Contents</text:p>
  <text:p text:style-name="Body">Introduction ........................ 2</text:p>
  <text:p text:style-name="Body">Measurements ........................ 2</text:p>
  <text:p text:style-name="Body">Side notes ........................ 3</text:p>
  <text:h text:style-name="BreakH2" text:outline-level="2">Introduction</text:h>
  <text:p text:style-name="Body">The survey covered three sites over one season. This paragraph is long enough to wrap across more than one line of the page, so that paragraphs are joined from several lines.</text:p>
  <text:p text:style-name="Body">More details are on <text:a xlink:type="simple" xlink:href="https://example.org/survey">the survey site</text:a> and in the tables below.</text:p>
  <text:h text:style-name="H2" text:outline-level="2">Measurements</text:h>
  <table:table table:name="T1" table:style-name="Tbl">
   <table:table-column table:number-columns-repeated="3"/>
   <table:table-row><table:table-cell table:style-name="Cell"><text:p>Site</text:p></table:table-cell><table:table-cell table:style-name="Cell"><text:p>Depth</text:p></table:table-cell><table:table-cell table:style-name="Cell"><text:p>Notes</text:p></table:table-cell></table:table-row>
   <table:table-row><table:table-cell table:style-name="Cell"><text:p>North</text:p></table:table-cell><table:table-cell table:style-name="Cell"><text:p>12 m</text:p></table:table-cell><table:table-cell table:style-name="Cell"><text:p>Clear water</text:p></table:table-cell></table:table-row>
   <table:table-row><table:table-cell table:style-name="Cell"><text:p>South</text:p></table:table-cell><table:table-cell table:style-name="Cell"><text:p>7 m</text:p></table:table-cell><table:table-cell table:style-name="Cell"><text:p>Sandy floor</text:p></table:table-cell></table:table-row>
  </table:table>
  <text:p text:style-name="Body">Text after the table closes the section.</text:p>
  <text:p text:style-name="Body"><draw:frame draw:name="Picture" text:anchor-type="as-char" svg:width="8cm" svg:height="5cm"><draw:image><office:binary-data>)" +
           picture_base64() + R"(</office:binary-data></draw:image></draw:frame></text:p>
  <text:h text:style-name="BreakH2" text:outline-level="2">Side notes</text:h>
  <text:section text:style-name="Sect" text:name="S1">
   <text:p text:style-name="Body">)" +
           main_text + R"(</text:p>
   <text:p text:style-name="ColBreak">Margin note one</text:p>
   <text:p text:style-name="Body">Margin note two</text:p>
   <text:p text:style-name="Body">Margin note three</text:p>
   <text:p text:style-name="Body">Margin note four</text:p>
   <text:p text:style-name="Body">Margin note five</text:p>
   <text:p text:style-name="Body">Margin note six</text:p>
  </text:section>
 </office:text></office:body>
</office:document>
)";
}

class PdfFromLibreOffice : public ::testing::Test {
protected:
    // Runs once for the whole suite so LibreOffice converts the document a single time. When
    // either tool is missing it returns with s_folder still null, which SetUp turns into a skip.
    static void SetUpTestSuite() {
        if (!installed("soffice") || !installed("pdftotext")) {
            return;
        }
        s_folder = new platform::testing::TempFolder();
        const auto source = s_folder->write("report.fodt", report_document());
        // The LibreOffice profile lives inside the temporary folder so the conversion uses a fresh
        // profile, and timeout stops a hung conversion after 180 seconds.
        const std::string command =
            "timeout 180 soffice -env:UserInstallation=file://" +
            (s_folder->path() / "profile").string() + " --headless --convert-to pdf --outdir " +
            quoted(s_folder->path()) + " " + quoted(source) + " >/dev/null 2>&1";
        // The PDF is named after the source file, report.fodt giving report.pdf. If conversion
        // fails, s_folder is set but s_pdf stays null, so SetUp fails rather than skips.
        if (std::system(command.c_str()) == 0) {
            const std::string bytes = platform::testing::read_bytes(*s_folder / "report.pdf");
            s_pdf = new std::vector<std::uint8_t>(bytes.begin(), bytes.end());
        }
    }
    // Frees both objects created in SetUpTestSuite and resets the pointers to null.
    static void TearDownTestSuite() {
        delete s_pdf;
        delete s_folder;
        s_pdf = nullptr;
        s_folder = nullptr;
    }
    // Runs before each test: a missing tool skips the test, and a failed conversion fails it.
    void SetUp() override {
        if (s_folder == nullptr) {
            GTEST_SKIP() << "LibreOffice or pdftotext is not installed";
        }
        ASSERT_NE(s_pdf, nullptr) << "LibreOffice did not write the PDF";
    }

    // Suite-wide state created in SetUpTestSuite and freed in TearDownTestSuite; raw pointers, so
    // null means not created.
    static platform::testing::TempFolder *s_folder;
    static std::vector<std::uint8_t> *s_pdf;
};

platform::testing::TempFolder *PdfFromLibreOffice::s_folder = nullptr;
std::vector<std::uint8_t> *PdfFromLibreOffice::s_pdf = nullptr;

// Imports the LibreOffice PDF and checks the Markdown section by section, plus the final notice.
TEST_F(PdfFromLibreOffice, ComesOutWithItsStructure) {
    ImportSource source;
    source.kind = "pdf";
    source.bytes = *s_pdf;
    std::string notice;
    ImportOptions options;
    options.notice = [&notice](const std::string &text) { notice = text; };
    const auto markdown = import_source(source, options);
    ASSERT_TRUE(markdown.has_value()) << markdown.error().message;
    const std::string &text = *markdown;
    const auto contains = [&text](const std::string &part) {
        return text.find(part) != std::string::npos;
    };
    // Page 1 must give the title as #, "Contents" as ##, and the contents lines as a table whose
    // page numbers link to source pages 2 and 3.
    EXPECT_TRUE(text.starts_with("### Source page 1\n\n# Field Report\n\n## Contents\n\n"
                                 "| Original contents | Source page |\n| --- | --- |\n"
                                 "| Introduction | [2](#source-page-2) |\n"
                                 "| Measurements | [2](#source-page-2) |\n"
                                 "| Side notes | [3](#source-page-3) |\n\n### Source page 2\n\n"))
        << text.substr(0, 600);
    // The wrapped paragraph joins into one, the link text stays plain in its sentence, and the
    // ruled table is followed by the closing paragraph and then the picture as a figure of page 2.
    EXPECT_TRUE(contains("## Introduction\n\nThe survey covered three sites over one season. This "
                         "paragraph is long enough to wrap across more than one line of the page, "
                         "so that paragraphs are joined from several lines.\n\n"
                         "More details are on the survey site and in the tables below.\n\n"
                         "## Measurements\n\n| Site | Depth | Notes |\n| --- | --- | --- |\n"
                         "| North | 12 m | Clear water |\n| South | 7 m | Sandy floor |\n\n"
                         "Text after the table closes the section.\n\n"
                         "![Figure from source page 2](data:image/"))
        << text;
    // The link appears in page 2's "Source links" line, which must come just before the page 3
    // heading.
    EXPECT_TRUE(contains("\n\nSource links: [Link 1](https://example.org/survey)\n\n"
                         "### Source page 3\n\n## Side notes\n\nThe main column carries"));
    // The narrow column's notes come out as one quote block with a two-space hard line break after
    // each note but the last.
    EXPECT_TRUE(contains("\n\n> Margin note one  \n> Margin note two  \n> Margin note three  \n"
                         "> Margin note four  \n> Margin note five  \n> Margin note six"))
        << text.substr(text.find("### Source page 3"));
    // The footer of each page, such as "1 / 3", must be dropped.
    EXPECT_FALSE(contains(" / 3")) << "a page-number footer was kept";
    // The two tables are the contents table and the ruled table.
    EXPECT_TRUE(notice.starts_with("Imported 3 source pages, 2 tables, 1 figures and 1 links."))
        << notice;
}

// Every word poppler's own extraction finds lies inside one of our text runs, on its line.
TEST_F(PdfFromLibreOffice, TextRunsCoverTheWordsPdftotextFinds) {
    // Loads the same PDF directly and has pdftotext write each word with its bounding box to
    // words.html.
    auto document = pdf::PdfDocument::load(*s_pdf);
    ASSERT_TRUE(document.has_value());
    const auto html = *s_folder / "words.html";
    ASSERT_EQ(std::system(("pdftotext -bbox-layout " + quoted(*s_folder / "report.pdf") + " " +
                           quoted(html))
                              .c_str()),
              0);
    const std::string layout = platform::testing::read_bytes(html);
    // Offsets of each "<page " element split the layout file into one part per page; exactly three
    // are expected.
    const std::regex page_start("<page ");
    const std::regex word(
        R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">)re");
    std::vector<std::size_t> page_offsets;
    for (auto it = std::sregex_iterator(layout.begin(), layout.end(), page_start);
         it != std::sregex_iterator(); ++it) {
        page_offsets.push_back(static_cast<std::size_t>(it->position()));
    }
    ASSERT_EQ(page_offsets.size(), 3u);
    std::size_t words = 0;
    for (std::size_t page = 0; page < page_offsets.size(); ++page) {
        // Pages are numbered from 1 here, hence page + 1.
        auto material = pdf::collect_page_material(*document, static_cast<int>(page + 1),
                                                   pdf::PathFills::Ignore, {}, nullptr);
        ASSERT_TRUE(material.has_value());
        const std::size_t end =
            page + 1 < page_offsets.size() ? page_offsets[page + 1] : layout.size();
        const std::string part = layout.substr(page_offsets[page], end - page_offsets[page]);
        for (auto it = std::sregex_iterator(part.begin(), part.end(), word);
             it != std::sregex_iterator(); ++it) {
            const double left = std::stod((*it)[1]);
            const double top = std::stod((*it)[2]);
            const double right = std::stod((*it)[3]);
            const double bottom = std::stod((*it)[4]);
            const bool inside = std::any_of(
                material->texts.begin(), material->texts.end(), [&](const pdf::TextBox &box) {
                    // Horizontal containment allows 0.5 of slack on each side, while vertically
                    // the box only has to overlap the word; a word from x 100 to 130 and y 200 to
                    // 210 fits a box from x 99.8 to 130.3 and y 198 to 211.
                    return left >= box.x - 0.5 && right <= box.right() + 0.5 && box.y < bottom &&
                           box.bottom() > top;
                });
            EXPECT_TRUE(inside) << "page " << page + 1 << " word at " << left << "," << top;
            ++words;
        }
    }
    // Requiring more than 150 words keeps the test from passing when no words are found.
    EXPECT_GT(words, 150u);
}

} // namespace
} // namespace quorvello::imports
