#include "engine/export/docx_export.h"
#include "engine/export/export_format.h"
#include "engine/export/tests/pictures.h"
#include "engine/text/base64.h"
#include "engine/zip/package_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quorvello::exports {
namespace {

using pictures::base64;
using pictures::Bytes;
using pictures::grey_png;

std::vector<std::string> names(const zip::ArchiveEntries &entries) {
    std::vector<std::string> out;
    for (const auto &entry : entries.entries()) {
        out.push_back(entry.name);
    }
    return out;
}

std::string part(const zip::ArchiveEntries &entries, std::string_view name) {
    for (const auto &entry : entries.entries()) {
        if (entry.name == name) {
            return std::string(entry.content.begin(), entry.content.end());
        }
    }
    return {};
}

zip::ArchiveEntries build(std::string_view text) {
    auto entries = build_docx_entries(text, nullptr);
    EXPECT_TRUE(entries.has_value()) << (entries ? "" : entries.error().message);
    return entries ? std::move(*entries) : zip::ArchiveEntries();
}

std::size_t count(std::string_view text, std::string_view needle) {
    std::size_t n = 0;
    for (std::size_t at = text.find(needle); at != std::string_view::npos;
         at = text.find(needle, at + 1)) {
        ++n;
    }
    return n;
}

TEST(DocxExport, PlainDocumentHasExactlyFiveParts) {
    const auto entries = build("# Hello\n\nJust text.\n");
    EXPECT_EQ(names(entries), (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels",
                                                        "word/_rels/document.xml.rels",
                                                        "word/styles.xml", "word/document.xml"}));
    const std::string types = part(entries, "[Content_Types].xml");
    EXPECT_EQ(count(types, "<Default "), 2u);
    EXPECT_EQ(count(types, "<Override "), 2u);
    EXPECT_EQ(types.find("numbering"), std::string::npos);
    const std::string document = part(entries, "word/document.xml");
    EXPECT_NE(document.find("<w:pStyle w:val=\"Heading1\"/>"), std::string::npos);
    EXPECT_NE(document.find("<w:pgSz w:w=\"11906\" w:h=\"16838\"/>"), std::string::npos);
}

TEST(DocxExport, HeadingStylesCarryLevelsAndSizes) {
    const std::string styles = part(build("x"), "word/styles.xml");
    const std::vector<std::pair<int, int>> levels{{1, 40}, {2, 37}, {3, 34},
                                                  {4, 31}, {5, 28}, {6, 25}};
    for (const auto &[level, size] : levels) {
        const std::string id = "w:styleId=\"Heading" + std::to_string(level) + "\"";
        const std::size_t at = styles.find(id);
        ASSERT_NE(at, std::string::npos) << level;
        const std::string style = styles.substr(at, styles.find("</w:style>", at) - at);
        EXPECT_NE(style.find("heading " + std::to_string(level)), std::string::npos);
        EXPECT_NE(style.find("<w:outlineLvl w:val=\"" + std::to_string(level - 1) + "\"/>"),
                  std::string::npos);
        EXPECT_NE(style.find("<w:sz w:val=\"" + std::to_string(size) + "\"/>"), std::string::npos);
    }
    EXPECT_NE(styles.find("w:styleId=\"QuorvelloInlineCode\""), std::string::npos);
    EXPECT_NE(styles.find("Quorvello inline code"), std::string::npos);
}

TEST(DocxExport, EveryListGetsItsOwnNumbering) {
    const auto entries = build("- a\n  - nested\n\ntext\n\n7. seven\n8. eight\n");
    const std::string numbering = part(entries, "word/numbering.xml");
    EXPECT_EQ(count(numbering, "<w:abstractNum "), 3u);
    EXPECT_EQ(count(numbering, "<w:num "), 3u);
    EXPECT_NE(numbering.find("w:abstractNumId=\"2\"><w:multiLevelType w:val=\"singleLevel\"/>"
                             "<w:lvl w:ilvl=\"1\">"),
              std::string::npos);
    EXPECT_NE(numbering.find("<w:start w:val=\"7\"/><w:numFmt w:val=\"decimal\"/><w:lvlText "
                             "w:val=\"%1.\"/>"),
              std::string::npos);
    EXPECT_NE(numbering.find("w:left=\"1440\" w:hanging=\"360\""), std::string::npos);
    const std::string document = part(entries, "word/document.xml");
    EXPECT_NE(document.find("<w:ilvl w:val=\"1\"/><w:numId w:val=\"2\"/>"), std::string::npos);
    EXPECT_NE(document.find("<w:ilvl w:val=\"0\"/><w:numId w:val=\"3\"/>"), std::string::npos);
    EXPECT_NE(part(entries, "[Content_Types].xml").find("/word/numbering.xml"), std::string::npos);
    EXPECT_NE(part(entries, "word/_rels/document.xml.rels").find("Id=\"numbering\""),
              std::string::npos);
}

TEST(DocxExport, NineListLevelsPassAndATenthFails) {
    std::string nine;
    std::string ten;
    for (int level = 0; level < 10; ++level) {
        const std::string line = std::string(static_cast<std::size_t>(level) * 2, ' ') + "- x\n";
        if (level < 9) {
            nine += line;
        }
        ten += line;
    }
    EXPECT_TRUE(build_docx_entries(nine, nullptr).has_value());
    const auto refused = build_docx_entries(ten, nullptr);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, kDocxListDepthMessage);
}

struct InlineCase {
    std::string markdown;
    std::string expected;
};

TEST(DocxExport, InlineContentBecomesRuns) {
    const std::vector<InlineCase> cases{
        {"[guide](docs/guide.md)", ">guide</w:t></w:r><w:r><w:t xml:space=\"preserve\"> "
                                   "(docs/guide.md)</w:t>"},
        {"![x](pics/a.png)", "[Image: x \xE2\x80\x94 pics/a.png]"},
        {"![x](data:image/gif;base64,R0lGODlhAQABAAAAACw=)", ">[Image: x]<"},
        {"a\fb & <c> \"d\"", ">ab &amp; &lt;c&gt; &quot;d&quot;<"},
        {"**bold *both***", "<w:rPr><w:b/><w:i/></w:rPr><w:t xml:space=\"preserve\">both"},
        {"`code`", "<w:rStyle w:val=\"QuorvelloInlineCode\"/><w:rFonts w:ascii=\"Consolas\" "
                   "w:hAnsi=\"Consolas\"/></w:rPr><w:t xml:space=\"preserve\">code"},
        {"line\\\nnext", "<w:br/>"},
        {"***", "\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94"
                "\x80\xE2\x94\x80"},
    };
    for (const InlineCase &test : cases) {
        const std::string document = part(build(test.markdown), "word/document.xml");
        EXPECT_NE(document.find(test.expected), std::string::npos) << test.markdown << "\n"
                                                                   << document;
    }
    const std::string empty_link = part(build("[text]()"), "word/document.xml");
    EXPECT_EQ(empty_link.find(" ("), std::string::npos);
}

TEST(DocxExport, FencedBlockLinesBecomeConsolasParagraphs) {
    const std::string document = part(build("```\none\ntwo\nthree\n```\n"), "word/document.xml");
    EXPECT_EQ(count(document, "<w:p>"), 3u);
    EXPECT_EQ(count(document, "<w:rFonts w:ascii=\"Consolas\" w:hAnsi=\"Consolas\"/>"), 3u);
    EXPECT_EQ(document.find("QuorvelloInlineCode"), std::string::npos);
}

TEST(DocxExport, TableHasBordersAndBoldHeader) {
    const std::string document =
        part(build("| A | B |\n|---|---|\n| 1 | 2 |\n"), "word/document.xml");
    EXPECT_NE(document.find("<w:insideV w:val=\"single\" w:sz=\"4\""), std::string::npos);
    EXPECT_NE(document.find("<w:tblGrid><w:gridCol/><w:gridCol/></w:tblGrid>"), std::string::npos);
    EXPECT_EQ(count(document, "<w:tc>"), 4u);
    EXPECT_NE(document.find("<w:b/></w:rPr><w:t xml:space=\"preserve\">A"), std::string::npos);
    EXPECT_NE(document.find("<w:r><w:t xml:space=\"preserve\">1"), std::string::npos);
}

TEST(DocxExport, PngFigureIsScaledAndEmbedded) {
    const Bytes png = grey_png(1200, 800);
    const auto entries = build("![Chart](data:image/png;base64," + base64(png) + ")");
    const auto listed = names(entries);
    ASSERT_EQ(listed.back(), "word/media/image1.png");
    const std::string document = part(entries, "word/document.xml");
    EXPECT_NE(document.find("<wp:extent cx=\"5715000\" cy=\"3810000\"/>"), std::string::npos);
    EXPECT_NE(document.find("descr=\"Chart\""), std::string::npos);
    EXPECT_NE(document.find("r:embed=\"image1\""), std::string::npos);
    EXPECT_NE(part(entries, "[Content_Types].xml").find("Extension=\"png\""), std::string::npos);
    EXPECT_NE(part(entries, "word/_rels/document.xml.rels").find("Target=\"media/image1.png\""),
              std::string::npos);
    EXPECT_EQ(part(entries, "word/media/image1.png"), std::string(png.begin(), png.end()));
}

TEST(DocxExport, BrokenPngDataUrlFailsTheExport) {
    Bytes png = grey_png(4, 4);
    png.resize(20);
    const auto refused =
        build_docx_entries("![x](data:image/png;base64," + base64(png) + ")", nullptr);
    ASSERT_FALSE(refused.has_value());
    EXPECT_FALSE(refused.error().message.empty());
}

TEST(DocxExport, PackageReadsBackThroughTheGuardedReader) {
    const auto bytes = create_docx("# A\n\n- b\n", nullptr);
    ASSERT_TRUE(bytes.has_value());
    const auto parts = zip::docx_parts(*bytes);
    ASSERT_TRUE(parts.has_value()) << parts.error().message;
    EXPECT_TRUE(parts->contains("word/numbering.xml"));
}

TEST(DocxExport, EquationsWithoutOfficeMathStayTexWithOneWarning) {
    jobs::CancellationToken token;
    const jobs::JobContext job(token, {});
    const OfficeMathFunction none;
    const WriterContext context{job, "A4", none};
    const auto result = write_docx("$a<b$ and $$x$$\n", context);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->warnings, std::vector<std::string>{std::string(kEquationKeptAsTexWarning)});
    const auto parts = zip::docx_parts(result->bytes);
    ASSERT_TRUE(parts.has_value());
    EXPECT_NE(parts->at("word/document.xml").find("$a&lt;b$"), std::string::npos);
}

TEST(DocxExport, EquationsUseOfficeMathWhenGiven) {
    jobs::CancellationToken token;
    const jobs::JobContext job(token, {});
    const OfficeMathFunction office = [](std::string_view tex,
                                         bool display) -> std::expected<std::string, std::string> {
        if (tex == "bad") {
            return std::unexpected(std::string("Unsupported equation."));
        }
        return std::string("<m:oMath><m:r><m:t>") + (display ? "D" : "I") +
               "</m:t></m:r></m:oMath>";
    };
    const WriterContext context{job, "A4", office};
    const auto result = write_docx("$x$ and $bad$\n", context);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->warnings.size(), 1u);
    const auto parts = zip::docx_parts(result->bytes);
    ASSERT_TRUE(parts.has_value());
    EXPECT_NE(parts->at("word/document.xml").find("<m:t>I</m:t>"), std::string::npos);
    EXPECT_NE(parts->at("word/document.xml").find("$bad$"), std::string::npos);
}

TEST(ExportTask, RunsTheFormatAndMergesPreflightNotes) {
    const auto result = export_source("![x](pics/a.png)\n", "docx", {});
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->warnings,
              std::vector<std::string>{"Unavailable images are represented by captions. Insert "
                                       "them in Writer to embed them."});
    const auto markdown = export_source("same *text*", "md", {});
    ASSERT_TRUE(markdown.has_value());
    EXPECT_EQ(std::string(markdown->bytes.begin(), markdown->bytes.end()), "same *text*");
    EXPECT_TRUE(markdown->warnings.empty());
}

TEST(ExportTask, RefusesUnknownFormatsAndRaisedSignals) {
    EXPECT_EQ(export_source("x", "rtf", {}).error().message, kUnsupportedFormatMessage);
    jobs::CancellationToken token;
    token.raise();
    ExportOptions options;
    options.signal = &token;
    EXPECT_TRUE(export_source("x", "docx", options).error().is_cancelled());
}

TEST(ExportTask, BudgetFailurePassesItsSentence) {
    const std::string huge(1'048'577 + 7 * 1'048'576, 'a');
    const auto refused = export_source(huge, "docx", {});
    ASSERT_FALSE(refused.has_value());
    EXPECT_FALSE(refused.error().message.empty());
}

} // namespace
} // namespace quorvello::exports
