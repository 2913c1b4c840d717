/*
 * Tests the workbook export from Markdown to XLSX bytes. They check the sheet model, sheet-name
 * cleaning and column letters, then read the written package back with zip::office_parts. Against
 * those parts they check the XML contents, name deduplication and the order of entries in the
 * archive. Further tests cover refusal past each limit, with the exact boundary values accepted,
 * and control characters being dropped from cell text.
 */
#include "engine/export/xlsx_export.h"
#include "engine/export/xlsx_workbook.h"
#include "engine/zip/package_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvello::exports {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// `expected` holds the sheets in the order workbook_model returns them; names here are the raw
// model names, before any cleaning or deduplication.
struct ModelCase {
    const char *name;
    const char *markdown;
    std::vector<Worksheet> expected;
};

// Readings of the cases. With no table there is a single sheet named after the last heading
// ("Last"); its first row is the "Text" header, emphasis is dropped and code keeps its final
// newline. Two tables under "Sales" and "sales" keep both names in the model, because
// deduplication happens only in the package. Notes put a link's " (address)" before its label and
// keep an image's label.
std::vector<ModelCase> model_cases() {
    return {
        {"NoTableNamedAfterLastHeading",
         "# Intro\n\nFirst *para*.\n\n## Last\n\n```\ncode\n```\n",
         {{"Last", {{"Text"}, {"Intro"}, {"First para."}, {"Last"}, {"code\n"}}}}},
        {"EmptyDocument", "", {{"Sheet", {{"Text"}}}}},
        {"TwoTablesAndNotes",
         "# Sales\n\n| a | b |\n|---|---|\n| 1 | `2` |\n\n# sales\n\n| c |\n|---|\n| [x](y) |\n",
         {{"Sales", {{"a", "b"}, {"1", "2"}}},
          {"sales", {{"c"}, {"x"}}},
          {"Document notes", {{"Text"}, {"Sales"}, {"sales"}}}}},
        {"TableOnlyHasNoNotes", "| a |\n|---|\n| b |\n", {{"Sheet", {{"a"}, {"b"}}}}},
        {"LinkAddressBeforeLinkText",
         "See [docs](a.md) now\nand ![pic](p.png)",
         {{"Sheet", {{"Text"}, {"See  (a.md) docs now\nand pic"}}}}},
    };
}

// The size assertion ends the test at the first mismatch, so the per-sheet indexing below always
// stays in range.
TEST(XlsxWorkbookModel, BuildsSheetsFromTablesAndNotes) {
    for (const auto &c : model_cases()) {
        const auto sheets = workbook_model(c.markdown);
        ASSERT_EQ(sheets.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < sheets.size(); ++i) {
            EXPECT_EQ(sheets[i].name, c.expected[i].name) << c.name;
            EXPECT_EQ(sheets[i].rows, c.expected[i].rows) << c.name;
        }
    }
}

// Cases: ':' and '/' each become a space, leaving two spaces after "Q1". Apostrophes are stripped
// only at the ends after trimming, so " ' spaced ' " keeps its inner spaces. 26 ASCII letters are
// cut to 24. Each é is two bytes but one code point, so 24 of them remain.
TEST(XlsxExport, CleansSheetNames) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Q1: plan/actual", "Q1  plan actual"},
        {"[x]", "x"},
        {"'quoted'", "quoted"},
        {" ' spaced ' ", " spaced "},
        {"***", "Sheet"},
        {"", "Sheet"},
        {"abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrstuvwx"},
        {"ééééééééééééééééééééééééééé", "éééééééééééééééééééééééé"},
    };
    for (const auto &[raw, cleaned] : cases) {
        EXPECT_EQ(clean_sheet_name(raw), cleaned) << raw;
    }
}

// Columns use letters without a zero digit: 26 is "Z" and 27 is "AA". 32 is "AF", the last column
// allowed by the column limit.
TEST(XlsxExport, ColumnLetters) {
    EXPECT_EQ(column_letters(1), "A");
    EXPECT_EQ(column_letters(26), "Z");
    EXPECT_EQ(column_letters(27), "AA");
    EXPECT_EQ(column_letters(32), "AF");
}

std::string table_markdown(std::size_t rows, std::size_t columns) {
    std::string text;
    for (std::size_t r = 0; r < rows + 1; ++r) {
        for (std::size_t c = 0; c < columns; ++c) {
            text += r == 1 ? "|---" : "| v" + std::to_string(c) + " ";
        }
        text += "|\n";
    }
    return text;
}

// The second heading "sales" clashes with "Sales" when case is ignored, so it is written as "sales
// 2". Both headings also go to the notes, which makes a third sheet, "Document notes". Cell AF1
// holds the 32nd header cell "v31", and the second sheet's cell shows all five XML escapes.
TEST(XlsxExport, WritesThePackageInOrderWithUniqueNames) {
    const auto bytes =
        workbook_bytes("# Sales\n\n" + table_markdown(2, 32) + "\n# sales\n\n| <&\"'> |\n|--|\n");
    ASSERT_TRUE(bytes) << bytes.error().message;
    const auto parts = zip::office_parts(*bytes, zip::OfficeKind::Xlsx);
    ASSERT_TRUE(parts) << parts.error().message;
    const auto &workbook = parts->at("xl/workbook.xml");
    EXPECT_NE(workbook.find("<sheet name=\"Sales\" sheetId=\"1\" r:id=\"r1\"/>"),
              std::string::npos);
    EXPECT_NE(workbook.find("<sheet name=\"sales 2\" sheetId=\"2\" r:id=\"r2\"/>"),
              std::string::npos);
    EXPECT_NE(workbook.find("<sheet name=\"Document notes\" sheetId=\"3\""), std::string::npos);
    EXPECT_FALSE(workbook.starts_with("<?xml"));
    const auto &first = parts->at("xl/worksheets/sheet1.xml");
    EXPECT_NE(first.find("<c r=\"AF1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">v31</t>"),
              std::string::npos);
    EXPECT_NE(parts->at("xl/worksheets/sheet2.xml").find("&lt;&amp;&quot;&apos;&gt;"),
              std::string::npos);
    EXPECT_NE(parts->at("xl/_rels/workbook.xml.rels").find("Target=\"worksheets/sheet3.xml\""),
              std::string::npos);
    // The archive order: worksheets, workbook, its relationships, package relationships, types.
    const std::string archive(bytes->begin(), bytes->end());
    // Each name is found at its first occurrence in the raw archive bytes, so the comparisons
    // check the order in which the entries were written.
    const auto sheet3 = archive.find("xl/worksheets/sheet3.xml");
    const auto book = archive.find("xl/workbook.xml");
    const auto rels = archive.find("_rels/.rels");
    const auto types = archive.find("[Content_Types].xml");
    EXPECT_LT(sheet3, book);
    EXPECT_LT(book, rels);
    EXPECT_LT(rels, types);
}

struct LimitCase {
    const char *name;
    std::string markdown;
    const char *message;
};

// 21 one-cell tables exceed the 20-table limit. table_markdown(1, 33) has 33 columns, and (1'001,
// 1) has 1,001 rows. A paragraph of 32,768 'x' lands in one notes cell, one past the cell limit.
// The two final checks accept exactly 1,000 rows by 32 columns and a 32,767-character cell.
TEST(XlsxExport, RefusesWorkbooksOverTheLimits) {
    std::string tables;
    for (int i = 0; i < 21; ++i) {
        tables += "| t |\n|---|\n\n";
    }
    const std::vector<LimitCase> cases = {
        {"TwentyOneTables", tables, "Workbook export supports up to 20 tables."},
        {"ThirtyThreeColumns", table_markdown(1, 33),
         "Tables support up to 1,000 rows and 32 columns."},
        {"ThousandAndOneRows", table_markdown(1'001, 1),
         "Tables support up to 1,000 rows and 32 columns."},
        {"LongCell", std::string(32'768, 'x'),
         "An Excel cell exceeds 32,767 characters. Split long paragraphs before exporting."},
    };
    for (const auto &c : cases) {
        const auto bytes = workbook_bytes(c.markdown);
        ASSERT_FALSE(bytes) << c.name;
        EXPECT_EQ(bytes.error().message, c.message) << c.name;
    }
    EXPECT_TRUE(workbook_bytes(table_markdown(1'000, 32)));
    EXPECT_TRUE(workbook_bytes(std::string(32'767, 'x')));
}

// The control bytes 0x01 and 0x1F are absent from the written cell, which reads just "abc".
TEST(XlsxExport, RemovesControlCharactersFromCells) {
    const auto bytes = workbook_bytes(std::string("a\x01") + "b\x1F" + "c");
    ASSERT_TRUE(bytes);
    const auto parts = zip::office_parts(*bytes, zip::OfficeKind::Xlsx);
    ASSERT_TRUE(parts) << parts.error().message;
    EXPECT_NE(parts->at("xl/worksheets/sheet1.xml").find(">abc</t>"), std::string::npos);
}

} // namespace
} // namespace quorvello::exports
