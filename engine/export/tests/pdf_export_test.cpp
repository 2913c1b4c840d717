// The PDF export checked by the real PDF tools: qpdf, pdftotext, pdfinfo, pdffonts.
#include "engine/export/pdf_fonts.h"
#include "engine/export/tests/pdf_support.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

namespace quorvello::exports {
namespace {

using pdf_tests::export_pdf;
using pdf_tests::tool_on;

// A failed export records a test failure and returns an empty result, so the checks that follow
// run on empty bytes.
ExportResult exported(std::string_view text, std::string_view paper = "A4") {
    auto result = export_pdf(text, paper);
    EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().message);
    return result ? std::move(*result) : ExportResult{};
}

// Both the exit status and qpdf's clean-file sentence must show.
void expect_valid(const ExportResult &result) {
    const auto check = tool_on("qpdf --check", result.bytes);
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_NE(check.output.find("No syntax or stream encoding errors"), std::string::npos)
        << check.output;
}

std::string text_of(const ExportResult &result) {
    return tool_on("pdftotext -enc UTF-8 {} -", result.bytes).output;
}

/// Whether each needle appears in `text`, in this order.
bool in_order(const std::string &text, const std::vector<std::string> &needles) {
    std::size_t at = 0;
    for (const std::string &needle : needles) {
        at = text.find(needle, at);
        if (at == std::string::npos) {
            ADD_FAILURE() << "missing or out of order: " << needle;
            return false;
        }
        at += needle.size();
    }
    return true;
}

// One page covering bold text, CJK and accented letters, a web link with query and fragment,
// nested and ordered lists, an aligned table, two source-page headings, a quote, code, a
// level-four heading, an internal link and a mail link.
const char *kDocument = R"(# Annual report

The **figures** for 数据 teams and café owners, see [the method](https://example.org/m?a=1#n).

## Regions

- north
- south
  - inner

1. one
2. two

| Metric | Q1 |
|:--|--:|
| users | 17 |

### Source page 1

> quoted words

```
let x = 1;
```

#### Deeper

Back to [page one](#source-page-1) and [mail](mailto:board@example.org).

### Source page 2
)";

// External link addresses are printed after the link text; the internal "#source-page-1" link is
// not. The footer reads "1 / 1", with spaces optional. Both source-page headings must be named
// destinations.
TEST(PdfExport, RealDocumentPassesTheCheckers) {
    const ExportResult result = exported(kDocument);
    expect_valid(result);
    ASSERT_TRUE(result.page_count.has_value());
    EXPECT_EQ(*result.page_count, 1);

    const std::string text = text_of(result);
    EXPECT_TRUE(in_order(text, {"Annual report",
                                "figures",
                                "数据",
                                "café",
                                "the method",
                                "(https://example.org/m?a=1#n)",
                                "Regions",
                                "north",
                                "inner",
                                "one",
                                "Metric",
                                "users",
                                "17",
                                "Source page 1",
                                "quoted words",
                                "Deeper",
                                "page one",
                                "mail",
                                "(mailto:board@example.org)",
                                "Source page 2"}));
    EXPECT_TRUE(std::regex_search(text, std::regex("1 ?/ ?1"))) << "footer";
    EXPECT_EQ(text.find("(#source-page-1)"), std::string::npos);

    const std::string dests = tool_on("pdfinfo -dests", result.bytes).output;
    EXPECT_NE(dests.find("\"source-page-1\""), std::string::npos) << dests;
    EXPECT_NE(dests.find("\"source-page-2\""), std::string::npos) << dests;

    // pdffonts' first two lines are its header and rule. Every remaining face must be a subset, a
    // six-capital prefix and "+", of the regular or bold face, with the last three flags all
    // "yes".
    const std::string fonts = tool_on("pdffonts", result.bytes).output;
    std::istringstream lines(fonts);
    std::string line;
    int faces = 0;
    for (int n = 0; std::getline(lines, line); ++n) {
        if (n < 2 || line.empty()) {
            continue;
        }
        ++faces;
        EXPECT_TRUE(
            std::regex_search(line, std::regex("^[A-Z]{6}\\+QuorvelloPDFSans-(Regular|Bold) "
                                               ".* yes yes yes ")))
            << line;
    }
    EXPECT_GT(faces, 0) << fonts;

    const std::string info = tool_on("pdfinfo", result.bytes).output;
    EXPECT_TRUE(std::regex_search(info, std::regex("Title: +Quorvello document\n"))) << info;
    EXPECT_TRUE(std::regex_search(info, std::regex("Creator: +Quorvello\n"))) << info;
    EXPECT_NE(info.find("595.28 x 841.89 pts (A4)"), std::string::npos) << info;
}

// Source-page headings have no outline entry, so "Deeper" (level 4) nests straight under "Regions"
// (level 2).
TEST(PdfExport, OutlineNestsByLevelAndLinksKeepTheirAddresses) {
    const ExportResult result = exported(kDocument);
    const auto json = nlohmann::json::parse(tool_on("qpdf --json", result.bytes).output);
    const auto &outline = json.at("outlines");
    ASSERT_EQ(outline.size(), 1u);
    EXPECT_EQ(outline[0].at("title"), "Annual report");
    ASSERT_EQ(outline[0].at("kids").size(), 1u);
    const auto &regions = outline[0].at("kids")[0];
    EXPECT_EQ(regions.at("title"), "Regions");
    ASSERT_EQ(regions.at("kids").size(), 1u);
    EXPECT_EQ(regions.at("kids")[0].at("title"), "Deeper") << "source pages have no entry";

    const auto objects =
        nlohmann::json::parse(tool_on("qpdf --json --json-key=qpdf", result.bytes).output);
    std::vector<std::string> uris;
    int internal = 0;
    // The "qpdf" key holds a header and then the objects map. Link annotations with an action
    // carry a URI, which qpdf's JSON strings prefix with "u:"; those with /Dest are internal.
    // Exactly one internal link is expected.
    for (const auto &[key, object] : objects.at("qpdf")[1].items()) {
        const auto value = object.find("value");
        if (value == object.end() || !value->is_object() ||
            value->value("/Subtype", "") != "/Link") {
            continue;
        }
        if (value->contains("/A")) {
            uris.push_back(value->at("/A").at("/URI").get<std::string>());
        } else if (value->contains("/Dest")) {
            ++internal;
        }
    }
    EXPECT_EQ(uris, (std::vector<std::string>{"u:https://example.org/m?a=1#n",
                                              "u:mailto:board@example.org"}));
    EXPECT_EQ(internal, 1);
}

// The first link ends at its first ")", so "b')" stays plain text. In the addresses, parentheses
// become %28 and %29, the backslash %5C and the apostrophe %27. An existing %20 is left as it is.
TEST(PdfExport, AddressesCannotBreakTheFile) {
    const ExportResult result =
        exported("[a](https://x.org/a)b') [c](https://x.org/(c)) [d](https://x.org/\\d) "
                 "[e](https://x.org/e'%20f)\n");
    expect_valid(result);
    const auto objects =
        nlohmann::json::parse(tool_on("qpdf --json --json-key=qpdf", result.bytes).output);
    std::vector<std::string> uris;
    for (const auto &[key, object] : objects.at("qpdf")[1].items()) {
        const auto value = object.find("value");
        if (value != object.end() && value->is_object() &&
            value->value("/Subtype", "") == "/Link") {
            uris.push_back(value->at("/A").at("/URI").get<std::string>());
        }
    }
    EXPECT_EQ(uris, (std::vector<std::string>{"u:https://x.org/a", "u:https://x.org/%28c%29",
                                              "u:https://x.org/%5Cd", "u:https://x.org/e%27%20f"}));
}

TEST(PdfExport, EmptyDocumentIsOnePageWithItsFooter) {
    const ExportResult result = exported("");
    expect_valid(result);
    EXPECT_EQ(result.page_count, 1);
    EXPECT_TRUE(std::regex_search(text_of(result), std::regex("1 ?/ ?1")));
}

TEST(PdfExport, LetterPaper) {
    const ExportResult result = exported("Hello", "LETTER");
    const std::string info = tool_on("pdfinfo", result.bytes).output;
    EXPECT_NE(info.find("612 x 792 pts (letter)"), std::string::npos) << info;
}

// Eighty paragraphs fill at least two pages. "[^]*" matches any text, newlines included, so page
// 1's footer must come before page 2's, both showing the page count.
TEST(PdfExport, FootersCountThePages) {
    std::string text;
    for (int i = 0; i < 80; ++i) {
        text += "Paragraph " + std::to_string(i) + "\n\n";
    }
    const ExportResult result = exported(text);
    ASSERT_GE(result.page_count.value_or(0), 2);
    const std::string pages = std::to_string(*result.page_count);
    EXPECT_TRUE(
        std::regex_search(text_of(result), std::regex("1 ?/ ?" + pages + "[^]*2 ?/ ?" + pages)));
}

/// The text of each page.
std::vector<std::string> pages_of(const ExportResult &result) {
    std::vector<std::string> pages;
    const std::string text = text_of(result);
    std::size_t start = 0;
    for (std::size_t at = text.find('\f'); at != std::string::npos; at = text.find('\f', start)) {
        pages.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    return pages;
}

// Fillers of 16 to 30 lines move the heading across a page end. On every page where the heading
// appears, the following paragraph must also appear.
TEST(PdfExport, HeadingNeverEndsAPageWhenABlockFollows) {
    // Whatever the filler before it, the heading shares its page with the start of the next
    // paragraph.
    for (int filler = 16; filler <= 30; ++filler) {
        std::string text;
        for (int i = 0; i < filler; ++i) {
            text += "Filler line " + std::to_string(i) + "\n\n";
        }
        text += "## Heading here\n\nFollowing words\n";
        for (const std::string &page : pages_of(exported(text))) {
            if (page.find("Heading here") != std::string::npos) {
                EXPECT_NE(page.find("Following words"), std::string::npos) << filler;
            }
        }
    }
}

// A trailing heading has no block to stay with. It must still be printed and add at most one page
// to the 23-line document.
TEST(PdfExport, DocumentEndingInHeadingsKeepsThemInPlace) {
    std::string text;
    for (int i = 0; i < 23; ++i) {
        text += "Filler line " + std::to_string(i) + "\n\n";
    }
    const int plain = exported(text).page_count.value_or(0);
    const ExportResult ending = exported(text + "## The end\n");
    expect_valid(ending);
    EXPECT_LE(ending.page_count.value_or(0), plain + 1);
    EXPECT_NE(text_of(ending).find("The end"), std::string::npos);
}

struct StressCase {
    const char *name;
    std::string text;
    std::string visible;
};

// Five inputs: 10,000 headings, one line of about a million characters, a 200,000-character word,
// 100 nested quote marks, and lists nested 60 levels deep. Each names a text that must appear in
// the output.
std::vector<StressCase> stress_cases() {
    std::string headings;
    for (int i = 0; i < 10'000; ++i) {
        headings += "# H" + std::to_string(i) + "\n";
    }
    std::string line;
    // Appends until the line reaches a million characters. The suffix, the current length modulo
    // 97, varies the words.
    while (line.size() < 1'000'000) {
        line += "word" + std::to_string(line.size() % 97) + " ";
    }
    std::string long_word(200'000, 'x');
    return {
        {"ten thousand headings", headings, "H9999"},
        {"one long line", line + "\n", "word"},
        {"one long word", long_word + "\n", "xxxx"},
        {"hundred nested quotes", std::string(100, '>') + " deep words\n", "deep words"},
        {"deeply nested lists",
         [] {
             std::string lists;
             for (int depth = 0; depth < 60; ++depth) {
                 lists += std::string(static_cast<std::size_t>(depth) * 2, ' ') + "- level " +
                          std::to_string(depth) + "\n";
             }
             return lists;
         }(),
         "level 59"},
    };
}

// Each input must export within 60 seconds, pass qpdf's check and show its text.
TEST(PdfExport, PathologicalDocumentsExportWithinTheTimeLimit) {
    for (const StressCase &item : stress_cases()) {
        const auto start = std::chrono::steady_clock::now();
        const ExportResult result = exported(item.text);
        const auto seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
        EXPECT_LT(seconds.count(), 60.0) << item.name;
        expect_valid(result);
        EXPECT_NE(text_of(result).find(item.visible), std::string::npos) << item.name;
    }
}

// A 40-column table and A3 paper each end the export with their own sentence, not a partial file.
TEST(PdfExport, FailuresEndTheExportWithTheirSentence) {
    std::string wide = "|";
    std::string separator = "|";
    for (int c = 0; c < 40; ++c) {
        wide += " c |";
        separator += "---|";
    }
    const auto table = export_pdf(wide + "\n" + separator + "\n");
    ASSERT_FALSE(table.has_value());
    EXPECT_EQ(table.error().message, "PDF tables support up to 32 columns.");

    const auto paper = export_pdf("x", "A3");
    ASSERT_FALSE(paper.has_value());
    EXPECT_EQ(paper.error().message, "Choose A4 or Letter paper.");
}

/// Writes a PDF with no font source; exits 0 after printing the failure's sentence.
void write_pdf_without_font() {
    const jobs::CancellationToken token;
    const jobs::JobContext job(token, nullptr);
    const WriterContext context{job, "A4", OfficeMathFunction()};
    const auto result = write_pdf("text", context);
    std::fprintf(stderr, "%s\n", result ? "written" : result.error().message.c_str());
    std::exit(result ? 1 : 0);
}

TEST(PdfExport, WithoutTheFontTheExportFailsWithItsSentence) {
    // The faces load once per process: a fresh process shows what a program without them does.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(write_pdf_without_font(), ::testing::ExitedWithCode(0),
                "The bundled PDF font could not be loaded.");
}

// PDF must be the first format in the table and images must use the zip extension. Through
// export_source with the test font source, a one-column table gives one page and a single combined
// warning sentence.
TEST(PdfExport, IsTheFirstRowOfTheFormatTable) {
    ASSERT_FALSE(export_formats().empty());
    EXPECT_EQ(export_formats().front().format, "pdf");
    EXPECT_EQ(export_formats().front().extension, "pdf");
    const ExportFormat *images = find_export_format("images");
    ASSERT_NE(images, nullptr);
    EXPECT_EQ(images->extension, "zip");

    ExportOptions options;
    options.pdf_fonts = pdf_tests::font_source();
    const auto result = export_source("| a |\n|---|\n| b |\n", "pdf", options);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(result->page_count, 1);
    EXPECT_EQ(result->warnings,
              (std::vector<std::string>{"PDF uses paginated layout. Wide tables split into column "
                                        "groups and repeat the first column."}));
}

} // namespace
} // namespace quorvello::exports
