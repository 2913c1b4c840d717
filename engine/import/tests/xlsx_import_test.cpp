#include "engine/import/office_import.h"
#include "engine/import/xlsx_number_format.h"
#include "office_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvello::imports {
namespace {

constexpr const char *kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char *kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

std::string workbook(const std::vector<std::string> &names, const std::string &properties = "") {
    std::string xml = std::string("<x:workbook xmlns:x=\"") + kMain + "\" xmlns:rel=\"" + kRel +
                      "\">" + properties + "<x:sheets>";
    for (std::size_t n = 1; n <= names.size(); ++n) {
        xml += "<x:sheet name=\"" + names[n - 1] + "\" sheetId=\"" + std::to_string(n) +
               "\" rel:id=\"rId" + std::to_string(n) + "\"/>";
    }
    return xml + "</x:sheets></x:workbook>";
}

std::string relationships(std::size_t count, const std::string &first_target = "") {
    std::string xml = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                      "relationships\">";
    for (std::size_t n = 1; n <= count; ++n) {
        const std::string target = n == 1 && !first_target.empty()
                                       ? first_target
                                       : "worksheets/sheet" + std::to_string(n) + ".xml";
        xml += "<Relationship Id=\"rId" + std::to_string(n) + "\" Type=\"t\" Target=\"" + target +
               "\"/>";
    }
    return xml + "</Relationships>";
}

std::string sheet(const std::string &rows) {
    return std::string("<worksheet xmlns=\"") + kMain + "\"><sheetData>" + rows +
           "</sheetData></worksheet>";
}

std::string styles(const std::string &formats, const std::vector<int> &xf_ids) {
    std::string xml = std::string("<styleSheet xmlns=\"") + kMain + "\"><numFmts>" + formats +
                      "</numFmts><cellXfs>";
    for (const int id : xf_ids) {
        xml += "<xf numFmtId=\"" + std::to_string(id) + "\"/>";
    }
    return xml + "</cellXfs></styleSheet>";
}

std::expected<std::string, jobs::Error> one_sheet(const std::string &rows,
                                                  const std::string &style_part = "",
                                                  const std::string &properties = "",
                                                  const std::string &shared = "") {
    std::map<std::string, std::string> parts{{"xl/workbook.xml", workbook({"Data"}, properties)},
                                             {"xl/_rels/workbook.xml.rels", relationships(1)},
                                             {"xl/worksheets/sheet1.xml", sheet(rows)}};
    if (!style_part.empty()) {
        parts["xl/styles.xml"] = style_part;
    }
    if (!shared.empty()) {
        parts["xl/sharedStrings.xml"] = shared;
    }
    return testing::import_parts(parts, zip::OfficeKind::Xlsx);
}

struct FormatCase {
    const char *value;
    std::int64_t id;
    const char *code;
    DateSystem system;
    const char *expected;
};

class NumberFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(NumberFormatTest, WritesTheValueAsTheFormatShowsIt) {
    const auto &c = GetParam();
    EXPECT_EQ(format_number(c.value, {c.id, c.code}, c.system), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NumberFormatTest,
    ::testing::Values(
        FormatCase{"45292", 14, "", DateSystem::Base1900, "2024-01-01"},
        FormatCase{"45292", 22, "", DateSystem::Base1900, "2024-01-01 00:00:00"},
        FormatCase{"0.5", 21, "", DateSystem::Base1900, "12:00:00"},
        FormatCase{"60", 14, "", DateSystem::Base1900, "1900-02-29"},
        FormatCase{"60.25", 14, "", DateSystem::Base1900, "1900-02-29 06:00:00"},
        FormatCase{"61", 14, "", DateSystem::Base1900, "1900-03-01"},
        FormatCase{"59", 14, "", DateSystem::Base1900, "1900-02-28"},
        FormatCase{"1", 14, "", DateSystem::Base1900, "1900-01-01"},
        FormatCase{"0", 14, "", DateSystem::Base1904, "1904-01-01"},
        FormatCase{"60", 14, "", DateSystem::Base1904, "1904-03-01"},
        FormatCase{"45292.75", 164, "yyyy-mm-dd", DateSystem::Base1900, "2024-01-01 18:00:00"},
        FormatCase{"45292", 164, "dd/mm/yyyy hh:mm", DateSystem::Base1900, "2024-01-01 00:00:00"},
        FormatCase{"0.75", 165, "h:mm AM/PM", DateSystem::Base1900, "18:00:00"},
        FormatCase{"1.5", 165, "[h]:mm:ss", DateSystem::Base1900, "12:00:00"},
        FormatCase{"45292", 166, "\"days\" 0", DateSystem::Base1900, "45292"},
        FormatCase{"45292", 167, "[Red]0", DateSystem::Base1900, "45292"},
        FormatCase{"-1", 14, "", DateSystem::Base1900, "-1"},
        FormatCase{"2958466", 14, "", DateSystem::Base1900, "2958466"},
        FormatCase{"abc", 14, "", DateSystem::Base1900, "abc"},
        FormatCase{"0.1234", 168, "0.0%", DateSystem::Base1900, "12.3%"},
        FormatCase{"0.1234", 9, "", DateSystem::Base1900, "12%"},
        FormatCase{"0.1234", 10, "", DateSystem::Base1900, "12.34%"},
        FormatCase{"0.125", 9, "", DateSystem::Base1900, "13%"},
        FormatCase{"-0.5", 9, "", DateSystem::Base1900, "-50%"},
        FormatCase{"0.995", 9, "", DateSystem::Base1900, "100%"},
        FormatCase{"1.5", 0, "", DateSystem::Base1900, "1.5"},
        FormatCase{"12.5", 2, "", DateSystem::Base1900, "12.5"}));

TEST(XlsxImport, WritesOneTableWithTypedCells) {
    const auto shared = std::string("<sst xmlns=\"") + kMain +
                        "\"><si><t>Name</t></si><si><r><t>Ri</t></r><r><t>ch</t></r></si>"
                        "<si><t>a|b*c</t></si></sst>";
    const auto style = styles("<numFmt numFmtId=\"164\" formatCode=\"0.0%\"/>", {0, 14, 164});
    const auto markdown = one_sheet(
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c></row>"
        "<row r=\"2\"><c r=\"A2\" s=\"1\"><v>45292</v></c><c r=\"B2\" s=\"2\"><v>0.1234</v></c>"
        "<c r=\"C2\" t=\"b\"><v>1</v></c></row>"
        "<row r=\"3\"><c r=\"A3\"><f>SUM(A1)</f></c><c r=\"B3\" t=\"inlineStr\"><is><t>in"
        "</t></is></c><c r=\"C3\" t=\"e\"><v>#DIV/0!</v></c></row>"
        "<row r=\"4\"><c r=\"A4\" t=\"s\"><v>2</v></c><c r=\"B4\" t=\"b\"><v>0</v></c></row>",
        style, "", shared);
    ASSERT_TRUE(markdown) << markdown.error().message;
    EXPECT_EQ(*markdown, "## Data\n\n"
                         "| Name | Rich |  |\n"
                         "| --- | --- | --- |\n"
                         "| 2024-01-01 | 12.3% | TRUE |\n"
                         "| \\[Formula without cached value\\] | in | \\#DIV/0! |\n"
                         "| a\\|b\\*c | FALSE |  |");
}

// Regression: a run made only of white space was dropped, so "Hello" + " " + "world" read
// as "Helloworld", in shared strings and inline strings alike. White space between elements
// (the indentation here) must stay no text, and a value of only white space stays no value.
TEST(XlsxImport, RunsOfOnlyWhiteSpaceAreKept) {
    const std::string runs = "\n  <r><t>Hello</t></r>\n  <r><t xml:space=\"preserve\"> </t></r>\n"
                             "  <r><t>world</t></r>\n";
    const auto shared = std::string("<sst xmlns=\"") + kMain + "\">\n<si>" + runs +
                        "</si>\n<si><t> </t></si>\n</sst>";
    const auto markdown =
        one_sheet("\n<row r=\"1\">\n  <c r=\"A1\" t=\"s\">\n    <v>0</v>\n  </c>\n"
                  "  <c r=\"B1\" t=\"inlineStr\">\n    <is>" +
                      runs +
                      "</is>\n  </c>\n</row>\n"
                      "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>1</v></c><c r=\"B2\"><v> </v></c>"
                      "<c r=\"C2\"><v>7</v></c></row>\n",
                  "", "", shared);
    ASSERT_TRUE(markdown) << markdown.error().message;
    EXPECT_EQ(*markdown, "## Data\n\n"
                         "| Hello world | Hello world |  |\n"
                         "| --- | --- | --- |\n"
                         "|   |  | 7 |");
}

TEST(XlsxImport, KeepsAnEmptyMiddleRowAndPlacesCellsWithoutReferences) {
    const auto markdown = one_sheet("<row r=\"1\"><c><v>1</v></c><c><v>2</v></c></row>"
                                    "<row r=\"2\"><c r=\"A2\"/></row>"
                                    "<row r=\"3\"><c r=\"B3\"><v>3</v></c></row>");
    ASSERT_TRUE(markdown) << markdown.error().message;
    EXPECT_EQ(*markdown, "## Data\n\n| 1 | 2 |\n| --- | --- |\n|  |  |\n|  | 3 |");
}

TEST(XlsxImport, SheetWithoutValuesGivesTheHeadingAlone) {
    const auto markdown = one_sheet("");
    ASSERT_TRUE(markdown) << markdown.error().message;
    EXPECT_EQ(*markdown, "## Data");
}

TEST(XlsxImport, ReadsThe1904SystemFromWorkbookProperties) {
    const auto markdown = one_sheet("<row r=\"1\"><c r=\"A1\" s=\"1\"><v>0</v></c></row>",
                                    styles("", {0, 14}), "<x:workbookPr date1904=\"true\"/>");
    ASSERT_TRUE(markdown) << markdown.error().message;
    EXPECT_EQ(*markdown, "## Data\n\n| 1904-01-01 |\n| --- |");
}

TEST(XlsxImport, ReadsSheetsInWorkbookOrderWithStrictRelationshipIds) {
    std::map<std::string, std::string> parts{
        {"xl/workbook.xml",
         std::string("<workbook xmlns=\"") + kMain +
             "\" xmlns:s=\"http://purl.oclc.org/ooxml/officeDocument/relationships\"><sheets>"
             "<sheet name=\"B\" s:id=\"rId2\"/><sheet name=\"A\" s:id=\"rId1\"/></sheets>"
             "</workbook>"},
        {"xl/_rels/workbook.xml.rels", relationships(2)},
        {"xl/worksheets/sheet1.xml",
         sheet("<row><c t=\"inlineStr\"><is><t>one</t></is></c></row>")},
        {"xl/worksheets/sheet2.xml",
         sheet("<row><c t=\"inlineStr\"><is><t>two</t></is></c></row>")}};
    const auto markdown = testing::import_parts(parts, zip::OfficeKind::Xlsx);
    ASSERT_TRUE(markdown) << markdown.error().message;
    EXPECT_EQ(*markdown, "## B\n\n| two |\n| --- |\n\n## A\n\n| one |\n| --- |");
}

struct RefusalCase {
    const char *name;
    std::map<std::string, std::string> parts;
    const char *message;
};

std::map<std::string, std::string> with_sheet(const std::string &rows) {
    return {{"xl/workbook.xml", workbook({"S"})},
            {"xl/_rels/workbook.xml.rels", relationships(1)},
            {"xl/worksheets/sheet1.xml", sheet(rows)}};
}

std::map<std::string, std::string> with_sheets(std::size_t count) {
    std::map<std::string, std::string> parts{
        {"xl/workbook.xml", workbook(std::vector<std::string>(count, "S"))},
        {"xl/_rels/workbook.xml.rels", relationships(count)}};
    // Only the first sheet exists: a 21-sheet workbook must fail before reading any.
    parts["xl/worksheets/sheet1.xml"] = sheet("");
    return parts;
}

std::string nested(int depth) {
    std::string xml;
    for (int i = 0; i < depth; ++i) {
        xml += "<g>";
    }
    for (int i = 0; i < depth; ++i) {
        xml += "</g>";
    }
    return xml;
}

std::vector<RefusalCase> refusal_cases() {
    const char *damaged = "This Office document is damaged or unsupported.";
    std::vector<RefusalCase> cases;
    cases.push_back({"TwentyOneSheets", with_sheets(21), "Workbooks support up to 20 worksheets."});
    cases.push_back({"Row1001", with_sheet("<row r=\"1001\"><c><v>1</v></c></row>"),
                     "Worksheets support up to 1,000 rows."});
    cases.push_back({"RowZero", with_sheet("<row r=\"0\"><c><v>1</v></c></row>"),
                     "Worksheets support up to 1,000 rows."});
    cases.push_back({"ColumnAG", with_sheet("<row r=\"1\"><c r=\"AG1\"><v>1</v></c></row>"),
                     "Worksheets support up to 32 columns."});
    cases.push_back({"HugeColumn",
                     with_sheet("<row r=\"1\"><c r=\"ZZZZZZZZZZZZZZZ1\"><v>1</v></c></row>"),
                     "Worksheets support up to 32 columns."});
    cases.push_back({"SharedStringOutOfRange",
                     with_sheet("<row r=\"1\"><c t=\"s\"><v>0</v></c></row>"), damaged});
    auto dotdot = with_sheet("");
    dotdot["xl/_rels/workbook.xml.rels"] = relationships(1, "../other.xml");
    cases.push_back({"DotDotTarget", dotdot, damaged});
    auto external = with_sheet("");
    external["xl/_rels/workbook.xml.rels"] =
        "<Relationships><Relationship Id=\"rId1\" TargetMode=\"External\" "
        "Target=\"worksheets/sheet1.xml\"/></Relationships>";
    cases.push_back({"ExternalTarget", external, damaged});
    auto no_rels = with_sheet("");
    no_rels.erase("xl/_rels/workbook.xml.rels");
    cases.push_back({"MissingRelationships", no_rels, damaged});
    auto laughs = with_sheet("");
    laughs["xl/sharedStrings.xml"] =
        "<!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 \"&lol;&lol;&lol;&lol;\">]>"
        "<sst><si><t>&lol2;</t></si></sst>";
    cases.push_back({"BillionLaughs", laughs, damaged});
    auto bad_xml = with_sheet("<row><c><v>1</v></row>");
    cases.push_back({"BadXml", bad_xml, damaged});
    auto deep = with_sheet(nested(81));
    cases.push_back({"TooDeep", deep, "This Office document is too complex to import."});
    std::string many;
    for (int i = 0; i < 50'001; ++i) {
        many += "<g/>";
    }
    many += many;
    cases.push_back(
        {"TooManyNodes", with_sheet(many), "This Office document is too complex to import."});
    return cases;
}

TEST(XlsxImport, RefusesBadWorkbooksWithTheirSentence) {
    for (const auto &c : refusal_cases()) {
        const auto markdown = testing::import_parts(c.parts, zip::OfficeKind::Xlsx);
        ASSERT_FALSE(markdown) << c.name;
        EXPECT_EQ(markdown.error().message, c.message) << c.name;
    }
}

TEST(XlsxImport, RepeatedLongSharedStringFailsOnTheResultLimitEarly) {
    std::string rows;
    for (int r = 1; r <= 1000; ++r) {
        rows += "<row r=\"" + std::to_string(r) + "\">";
        for (int c = 0; c < 32; ++c) {
            rows += "<c t=\"s\"><v>0</v></c>";
        }
        rows += "</row>";
    }
    const auto shared = std::string("<sst><si><t>") + std::string(100'000, 'x') + "</t></si></sst>";
    const auto markdown = one_sheet(rows, "", "", shared);
    ASSERT_FALSE(markdown);
    EXPECT_EQ(markdown.error().message, "Converted text exceeds 1 MiB.");
}

TEST(XlsxImport, FullSizeWorkbookFitsAndRaisedTokenCancels) {
    std::string rows;
    for (int r = 1; r <= 1000; ++r) {
        rows += "<row r=\"" + std::to_string(r) + "\">";
        for (int c = 0; c < 32; ++c) {
            rows += "<c><v>" + std::to_string(c) + "</v></c>";
        }
        rows += "</row>";
    }
    const auto markdown = one_sheet(rows);
    ASSERT_TRUE(markdown) << markdown.error().message;
    EXPECT_NE(markdown->find("| 0 | 1 | 2 |"), std::string::npos);

    zip::PartMap parts{{"xl/workbook.xml", workbook({"S"})},
                       {"xl/_rels/workbook.xml.rels", relationships(1)},
                       {"xl/worksheets/sheet1.xml", sheet(rows)}};
    jobs::CancellationToken token;
    token.raise();
    const auto cancelled = office_steps(parts, zip::OfficeKind::Xlsx, &token);
    ASSERT_FALSE(cancelled);
    EXPECT_TRUE(cancelled.error().is_cancelled());
}

} // namespace
} // namespace quorvello::imports
