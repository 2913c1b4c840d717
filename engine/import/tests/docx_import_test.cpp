/*
 * Tests docx_to_markdown on packages built in memory. parts() wraps a Package's fragments into the
 * main document, styles, numbering and relationships parts, plus a content-types part that
 * declares the main document, and adds each optional part only when its fragment is non-empty. p()
 * and r() build paragraph and run markup with property blocks, so each case spells out only what
 * it exercises. The tests cover conversion of structure and formatting, refusal of damaged
 * packages, limits on depth, paragraph count and table shape, and cancellation.
 */
#include "engine/import/docx_import.h"

#include <gtest/gtest.h>

// Cases name only the parts they need; the rest stay empty.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <string>
#include <vector>

namespace quorvello::imports {
namespace {

// Transitional namespaces, used by default; kStrict holds the strict ones, and the converter must
// read both the same way.
constexpr std::string_view kTransitional =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
constexpr std::string_view kStrict =
    "xmlns:w=\"http://purl.oclc.org/ooxml/wordprocessingml/main\" "
    "xmlns:r=\"http://purl.oclc.org/ooxml/officeDocument/relationships\"";

std::string content_types() {
    return "<?xml version=\"1.0\"?><Types "
           "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Override "
           "PartName=\"/word/document.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document."
           "main+xml\"/></Types>";
}

// The fields are in the order the cases fill them by aggregate initialisation: body, styles,
// numbering, relationships, then namespaces.
struct Package {
    std::string body;
    std::string styles;
    std::string numbering;
    std::string relationships;
    std::string_view namespaces = kTransitional;
};

zip::PartMap parts(const Package &package) {
    zip::PartMap map;
    map["[Content_Types].xml"] = content_types();
    map["word/document.xml"] = "<?xml version=\"1.0\"?><w:document " +
                               std::string(package.namespaces) + "><w:body>" + package.body +
                               "</w:body></w:document>";
    // Optional parts are left out of the map when empty, so a case with no styles also tests a
    // package that has no styles part.
    if (!package.styles.empty()) {
        map["word/styles.xml"] =
            "<w:styles " + std::string(package.namespaces) + ">" + package.styles + "</w:styles>";
    }
    if (!package.numbering.empty()) {
        map["word/numbering.xml"] = "<w:numbering " + std::string(package.namespaces) + ">" +
                                    package.numbering + "</w:numbering>";
    }
    if (!package.relationships.empty()) {
        map["word/_rels/document.xml.rels"] =
            "<Relationships "
            "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
            package.relationships + "</Relationships>";
    }
    return map;
}

// A failure is recorded with its message, and an empty string is returned so the case's own
// comparison also fails under the case name.
std::string convert(const Package &package) {
    auto result = docx_to_markdown(parts(package));
    EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().message);
    return result ? *result : std::string();
}

// Success returns "(no error)", so tests can compare against error messages and also check plainly
// for success.
std::string error_of(const zip::PartMap &map) {
    auto result = docx_to_markdown(map);
    return result ? std::string("(no error)") : result.error().message;
}

// Always writes a pPr element, even an empty one, so every paragraph has the same shape whatever
// properties it carries.
std::string p(std::string_view properties, std::string_view runs) {
    return "<w:p><w:pPr>" + std::string(properties) + "</w:pPr>" + std::string(runs) + "</w:p>";
}

// xml:space="preserve" keeps spaces at the edges of the text, which the cases about spaces around
// bold text depend on.
std::string r(std::string_view properties, std::string_view text) {
    return "<w:r><w:rPr>" + std::string(properties) + "</w:rPr><w:t xml:space=\"preserve\">" +
           std::string(text) + "</w:t></w:r>";
}

// A fixed-width font setting; runs that carry it are expected to turn into code.
constexpr std::string_view kCourier = "<w:rFonts w:ascii=\"Courier New\"/>";

struct Case {
    std::string name;
    Package package;
    std::string expected;
};

TEST(DocxImport, ConvertsStructure) {
    const std::string heading_styles =
        "<w:style w:styleId=\"H2\"><w:name w:val=\"Heading 2\"/></w:style>"
        "<w:style w:styleId=\"Custom\"><w:name w:val=\"Mine\"/><w:basedOn "
        "w:val=\"Heading1\"/></w:style>"
        "<w:style w:styleId=\"Title\"><w:name w:val=\"Title\"/></w:style>";
    // Abstract list 10 is decimal from 1 at level 0, with bullets at level 1. Abstract 11 starts
    // at 5 with no format. Instances 1 and 2 point at them, so item(2, 0, ...) renders "5.".
    const std::string numbering =
        "<w:abstractNum w:abstractNumId=\"10\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/>"
        "<w:numFmt w:val=\"decimal\"/></w:lvl><w:lvl w:ilvl=\"1\"><w:numFmt w:val=\"bullet\"/>"
        "</w:lvl></w:abstractNum><w:abstractNum w:abstractNumId=\"11\"><w:lvl w:ilvl=\"0\">"
        "<w:start w:val=\"5\"/></w:lvl></w:abstractNum>"
        "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"10\"/></w:num>"
        "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"11\"/></w:num>";
    const auto item = [](int id, int level, std::string_view text) {
        return p("<w:numPr><w:ilvl w:val=\"" + std::to_string(level) + "\"/><w:numId w:val=\"" +
                     std::to_string(id) + "\"/></w:numPr>",
                 r("", text));
    };
    // Cases that show rules: an outlineLvl of 2 gives "###", so the level counts from zero and
    // wins over the style; the Title style is a plain paragraph; bold markers wrap the trimmed
    // text and leave edge spaces outside; a break is "  \n" in a paragraph but a three-space
    // continuation in a numbered item; only external links are kept; deleted runs disappear; a
    // gridSpan of 3 adds two empty cells and short rows are padded to the widest row, 4 columns.
    const std::vector<Case> cases{
        {"heading style by name",
         {p("<w:pStyle w:val=\"H2\"/>", r("", "text")), heading_styles},
         "## text"},
        {"custom style based on Heading1",
         {p("<w:pStyle w:val=\"Custom\"/>", r("", "text")), heading_styles},
         "# text"},
        {"own outline level wins",
         {p("<w:pStyle w:val=\"H2\"/><w:outlineLvl w:val=\"2\"/>", r("", "text")), heading_styles},
         "### text"},
        {"title is a paragraph",
         {p("<w:pStyle w:val=\"Title\"/>", r("", "text")), heading_styles},
         "text"},
        {"escaping", {p("", r("", "a*b C#"))}, "a\\*b C\\#"},
        {"bold keeps spaces outside",
         {p("", r("", "x") + r("<w:b/>", " word ") + r("", "y"))},
         "x **word** y"},
        {"bold spaces unchanged", {p("", r("", "a") + r("<w:b/>", "  ") + r("", "b"))}, "a  b"},
        {"bold italic", {p("", r("<w:b/><w:i w:val=\"1\"/>", "both"))}, "***both***"},
        {"bold off", {p("", r("<w:b w:val=\"false\"/>", "plain"))}, "plain"},
        {"code span with backtick",
         {p("", r("", "a ") + r("<w:rFonts w:ascii=\"Consolas\"/>", "x`y"))},
         "a `` x`y ``"},
        {"inline code style",
         {p("", r("<w:rStyle w:val=\"QuorvelloInlineCode\"/>", "code"))},
         "` code `"},
        {"three code lines",
         {p("", r(kCourier, "one")) + p("", r(kCourier, "two")) + p("", r(kCourier, "three"))},
         "```\none\ntwo\nthree\n```"},
        {"mixed fonts are a paragraph", {p("", r(kCourier, "x") + r("", " y"))}, "` x ` y"},
        {"lists",
         {item(1, 0, "one") + item(1, 1, "sub") + item(1, 0, "two") + item(2, 0, "five"),
          {},
          numbering},
         "1. one\n\n   - sub\n\n2. two\n\n5. five"},
        {"unknown numbering is a bullet", {item(9, 0, "x")}, "- x"},
        {"line break in list item",
         {p("<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr>",
            "<w:r><w:t>a</w:t><w:br/><w:t>b</w:t></w:r>"),
          {},
          numbering},
         "1. a\n   b"},
        {"line break in paragraph",
         {p("", "<w:r><w:t>a</w:t><w:br/><w:t>b</w:t></w:r>")},
         "a  \nb"},
        {"hyperlink with parentheses",
         {p("", "<w:hyperlink r:id=\"rId5\">" + r("", "site") + "</w:hyperlink>"),
          {},
          {},
          "<Relationship Id=\"rId5\" Type=\"http://x/hyperlink\" Target=\"https://e.com/a_(b)\" "
          "TargetMode=\"External\"/>"},
         "[site](https://e.com/a_%28b%29)"},
        {"hyperlink to a file keeps text",
         {p("", "<w:hyperlink r:id=\"rId5\">" + r("", "file") + "</w:hyperlink>"),
          {},
          {},
          "<Relationship Id=\"rId5\" Type=\"http://x/hyperlink\" Target=\"file:///c.txt\"/>"},
         "file"},
        {"bookmark link keeps text",
         {p("", "<w:hyperlink w:anchor=\"b\">" + r("", "here") + "</w:hyperlink>")},
         "here"},
        {"picture with alt text",
         {p("",
            "<w:r><w:drawing><wp:inline xmlns:wp=\"urn:wp\"><wp:docPr id=\"1\" descr=\"Chart\"/>"
            "</wp:inline></w:drawing></w:r>")},
         "[Image: Chart]"},
        {"picture without alt text",
         {p("", "<w:r><w:drawing><x:docPr xmlns:x=\"urn:x\" id=\"1\"/></w:drawing></w:r>")},
         "[Image: image]"},
        {"tracked changes",
         {p("", "<w:del>" + r("", "gone") + "</w:del><w:ins>" + r("", "kept") + "</w:ins>")},
         "kept"},
        {"foreign elements yield nothing",
         {p("", "<o:x xmlns:o=\"urn:o\">" + r("", "no") + "</o:x>" + r("", "yes"))},
         "yes"},
        {"table with span",
         {"<w:tbl><w:tr><w:tc><w:tcPr><w:gridSpan w:val=\"3\"/></w:tcPr>" + p("", r("", "a")) +
          "</w:tc><w:tc>" + p("", r("", "b|c")) + "</w:tc></w:tr><w:tr><w:tc>" + p("", r("", "1")) +
          "</w:tc></w:tr></w:tbl>"},
         "| a |  |  | b\\|c |\n| --- | --- | --- | --- |\n| 1 |  |  |  |"},
        {"content control",
         {"<w:sdt><w:sdtContent>" + p("", r("", "inside")) + "</w:sdtContent></w:sdt>"},
         "inside"},
        {"strict namespaces",
         {p("<w:pStyle w:val=\"Heading2\"/>", r("<w:b/>", "strict")), {}, {}, {}, kStrict},
         "## **strict**"},
    };
    // Each case is run through the full package path, so every case also relies on the
    // content-types check passing.
    for (const Case &test : cases) {
        EXPECT_EQ(convert(test.package), test.expected) << test.name;
    }
}

TEST(DocxImport, RefusesDamagedPackages) {
    const std::string damaged(kDocxDamagedMessage);
    zip::PartMap doctype = parts({p("", r("", "x"))});
    // Offset 21 is the length of the XML declaration "<?xml version=\"1.0\"?>", so the doctype
    // sits just before the root element.
    doctype["word/document.xml"].insert(21, "<!doctype x>");
    zip::PartMap entity = parts({p("", r("", "x"))});
    // Each of the following packages breaks one thing: an entity declaration in styles, a
    // truncated document, a macro-enabled content type, a document with no body, a foreign
    // namespace and a styles part of 1,048,576 bytes. Every one must report the same damaged
    // message.
    entity["word/styles.xml"] = "<!ENTITY a \"b\"><w:styles/>";
    zip::PartMap broken = parts({p("", r("", "x"))});
    broken["word/document.xml"] += "<";
    zip::PartMap macro = parts({p("", r("", "x"))});
    macro["[Content_Types].xml"] = "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                                   "content-types\"><Override PartName=\"/word/document.xml\" "
                                   "ContentType=\"application/vnd.ms-word.document.macroEnabled."
                                   "main+xml\"/></Types>";
    zip::PartMap no_body = parts({});
    no_body["word/document.xml"] = "<w:document " + std::string(kTransitional) + "/>";
    zip::PartMap wrong_namespace = parts({});
    wrong_namespace["word/document.xml"] =
        "<w:document xmlns:w=\"urn:other\"><w:body/></w:document>";
    zip::PartMap too_big = parts({});
    too_big["word/styles.xml"] = std::string(1'048'576, ' ');
    for (const auto *map :
         {&doctype, &entity, &broken, &macro, &no_body, &wrong_namespace, &too_big}) {
        EXPECT_EQ(error_of(*map), damaged);
    }
}

TEST(DocxImport, RefusesComplexAndOversizedContent) {
    std::string deep;
    // Ninety nested content controls exceed the allowed depth.
    for (int i = 0; i < 90; ++i) {
        deep += "<w:sdt><w:sdtContent>";
    }
    for (int i = 0; i < 90; ++i) {
        deep += "</w:sdtContent></w:sdt>";
    }
    EXPECT_EQ(error_of(parts({deep})), kDocxTooComplexMessage);
    std::string wide;
    for (int i = 0; i < 15'000; ++i) {
        wide += "<w:p/>";
    }
    wide += "<w:p><w:r><w:t>x</w:t></w:r></w:p>";
    // Two copies of 15,000 empty paragraphs plus one with text make 30,002 paragraphs, which is
    // refused as too complex.
    std::string many = wide + wide;
    EXPECT_EQ(error_of(parts({many})), kDocxTooComplexMessage);

    const auto row = [](std::string_view span) {
        return "<w:tbl><w:tr><w:tc><w:tcPr><w:gridSpan w:val=\"" + std::string(span) +
               "\"/></w:tcPr><w:p/></w:tc></w:tr></w:tbl>";
    };
    // A span must be a plain positive number up to 32: "0", "33" and "+3" are refused, and "32" is
    // accepted.
    EXPECT_EQ(error_of(parts({row("0")})), kDocxInvalidSpanMessage);
    EXPECT_EQ(error_of(parts({row("33")})), kDocxInvalidSpanMessage);
    EXPECT_EQ(error_of(parts({row("+3")})), kDocxInvalidSpanMessage);
    EXPECT_EQ(error_of(parts({row("32")})), "(no error)");
    std::string wide_row = "<w:tbl><w:tr>";
    for (int i = 0; i < 33; ++i) {
        wide_row += "<w:tc><w:p/></w:tc>";
    }
    wide_row += "</w:tr></w:tbl>";
    // Thirty-three cells in a row, or 1,001 rows, exceed the table bounds.
    EXPECT_EQ(error_of(parts({wide_row})), kDocxTableTooLargeMessage);
    std::string long_table = "<w:tbl>";
    for (int i = 0; i < 1'001; ++i) {
        long_table += "<w:tr><w:tc/></w:tr>";
    }
    long_table += "</w:tbl>";
    EXPECT_EQ(error_of(parts({long_table})), kDocxTableTooLargeMessage);

    std::string large;
    const std::string text(1'000, 'x');
    // 1,100 paragraphs of 1,000 characters make a document part of over a million bytes, which is
    // reported as damaged, like the oversized styles part above.
    for (int i = 0; i < 1'100; ++i) {
        large += "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>";
    }
    zip::PartMap oversized = parts({large});
    EXPECT_EQ(error_of(oversized), kDocxDamagedMessage);
}

TEST(DocxImport, NestedTablesAreRefusedAsTooComplex) {
    std::string nested;
    // Tables nested 256 deep in their cells are refused by the depth check.
    for (int i = 0; i < 256; ++i) {
        nested += "<w:tbl><w:tr><w:tc>";
    }
    nested += "<w:p/>";
    for (int i = 0; i < 256; ++i) {
        nested += "</w:tc></w:tr></w:tbl>";
    }
    EXPECT_EQ(error_of(parts({nested})), kDocxTooComplexMessage);
}

TEST(DocxImport, CancellationStopsTheConversion) {
    jobs::CancellationToken token;
    // The token is raised before the call, so the conversion ends as cancelled and not as an
    // ordinary failure.
    token.raise();
    const jobs::JobContext job(token, {});
    const auto result = docx_to_markdown(parts({p("", r("", "x"))}), &job);
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().is_cancelled());
}

} // namespace
} // namespace quorvello::imports
