// Hostile PDFs written by hand: each is refused fast with its sentence, or read without harm.

#include "engine/import/dispatch.h"
#include "engine/import/pdf_import.h"
#include "engine/import/pdf_layout.h"
#include "engine/pdf/page_material.h"
#include "engine/pdf/tests/drawn_pdf.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace quorvello::imports {
namespace {

using pdf::testing::hand_written_pdf;
using pdf::testing::stream_object;

// Every case passes kFont as the first extra object and calls it 5 0 R here; the form case
// likewise calls its second extra object 6 0 R.
const std::string kFontResources = "<< /Font << /F1 5 0 R >> >>";
const std::string kFont = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
// One line of 12-point text; the cases that must be survived check that this sentence reaches the
// Markdown.
const std::string kSomeText =
    "BT /F1 12 Tf 72 760 Td (A line of ordinary text on the page.) Tj ET\n";

// run fills either markdown or error, never both, and elapsed covers only the import call.
struct Outcome {
    std::string markdown;
    std::string error;
    std::chrono::milliseconds elapsed{};
};

// Goes through import_source with default options, the same dispatch a real import takes, so the
// PDF kind is chosen from source.kind.
Outcome run(const std::vector<std::uint8_t> &bytes) {
    ImportSource source;
    source.kind = "pdf";
    source.bytes = bytes;
    const auto start = std::chrono::steady_clock::now();
    const auto result = import_source(source, {});
    Outcome outcome;
    outcome.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    if (result) {
        outcome.markdown = *result;
    } else {
        outcome.error = result.error().message;
    }
    return outcome;
}

// Concatenates piece(0) through piece(count - 1); with a count of zero it returns an empty string.
std::string repeated(int count, const std::function<std::string(int)> &piece) {
    std::string text;
    for (int index = 0; index < count; ++index) {
        text += piece(index);
    }
    return text;
}

// Each PDF exceeds one limit; it must be refused with that limit's exact sentence, give no
// Markdown, and finish within 5 seconds, which shows the refusal comes before costly work.
TEST(PdfHostile, RefusedFastWithTheirSentences) {
    struct Case {
        const char *name;
        std::vector<std::uint8_t> bytes;
        std::string_view message;
    };
    const Case cases[] = {
        {"200,000 path operations",
         hand_written_pdf(kSomeText + repeated(200'000,
                                               [](int i) {
                                                   // 200,000 move, line and stroke groups whose x start
                                                   // cycles through 0 to 499.
                                                   return std::to_string(i % 500) +
                                                          " 100 m 5 5 l S\n";
                                               }),
                          kFontResources, {kFont}),
         pdf::kTooManyOperationsMessage},
        {"6,000 separate stroked paths",
         hand_written_pdf(kSomeText + repeated(6'000,
                                               [](int i) {
                                                   // Short horizontal strokes in a grid of 60 columns 9
                                                   // apart and rows 7 apart: i = 61 starts at (29, 27),
                                                   // and the 100 rows end at y = 713.
                                                   const int x = 20 + (i % 60) * 9;
                                                   const int y = 20 + (i / 60) * 7;
                                                   return std::to_string(x) + " " +
                                                          std::to_string(y) + " m " +
                                                          std::to_string(x + 2) + " " +
                                                          std::to_string(y) + " l S\n";
                                               }),
                          kFontResources, {kFont}),
         kTooManyPathsMessage},
        {"30,000 tiny text items",
         hand_written_pdf(repeated(30'000,
                                   [](int i) {
                                       // 150 items per row, 3.8 apart and rows 4 apart: i = 151
                                       // sits at (13.8, 14). Thirty thousand is above the 20,000
                                       // text items given as a page limit further down.
                                       return "BT /F1 2 Tf " +
                                              std::to_string(10 + (i % 150) * 3.8) + " " +
                                              std::to_string(10 + (i / 150) * 4) +
                                              " Td (w) Tj ET\n";
                                   }),
                          kFontResources, {kFont}),
         pdf::kTooManyTextItemsMessage},
        {"over 1 MiB of text",
         hand_written_pdf(repeated(1'200,
                                   [](int i) {
                                       // 1,200 runs of 1,000 letters is about 1.2 million bytes,
                                       // over the 1,048,576 bytes of a MiB; y cycles through 10 to
                                       // 809.
                                       return "BT /F1 1 Tf 10 " + std::to_string(10 + i % 800) +
                                              " Td (" + std::string(1000, 'x') + ") Tj ET\n";
                                   }),
                          kFontResources, {kFont}),
         pdf::kTextTooLargeMessage},
    };
    for (const Case &row : cases) {
        const Outcome outcome = run(row.bytes);
        EXPECT_EQ(outcome.error, row.message) << row.name;
        EXPECT_EQ(outcome.markdown, "") << row.name;
        EXPECT_LT(outcome.elapsed, std::chrono::milliseconds(5'000)) << row.name;
    }
}

// These must neither be refused nor hang: each import succeeds, starts with the page 1 heading and
// keeps the ordinary line.
TEST(PdfHostile, HugeCoordinatesAndSelfDrawingFormsAreSurvived) {
    // The form's own resources name /X as 6 0 R, the form itself, so each Do draws it again,
    // shifted by one unit; the reader has to stop that recursion.
    const std::string recursive_form =
        stream_object("/Type /XObject /Subtype /Form /BBox [0 0 595 842] /Resources << /XObject "
                      "<< /X 6 0 R >> >>",
                      "q 1 0 0 1 1 1 cm /X Do Q 10 10 m 50 10 l S");
    struct Case {
        const char *name;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"huge transform",
         hand_written_pdf(kSomeText + "q 1e38 0 0 1e38 0 0 cm 0 0 m 1 1 l S BT /F1 12 Tf 1 1 Td "
                                      "(far away words here) Tj ET 0 0 1 1 re f Q\n"
                                      "q 99999999999999999999 0 0 -99999999999999999999 0 0 cm "
                                      "BT /F1 1e30 Tf (enormous text run) Tj ET Q\n"
                                      "q 0 0 0 0 0 0 cm BT /F1 12 Tf (singular text run) Tj ET Q\n",
                          kFontResources, {kFont})},
        {"huge numbers in rules",
         hand_written_pdf(kSomeText + repeated(40,
                                               [](int i) {
                                                   // Forty rows of lines whose ends lie at ±1e300,
                                                   // finite but far past any page.
                                                   return "1e300 " + std::to_string(i * 10) +
                                                          " m -1e300 " + std::to_string(i * 10) +
                                                          " l S 1e300 -1e300 m 1 1e300 l S\n";
                                               }),
                          kFontResources, {kFont})},
        {"a form that draws itself",
         hand_written_pdf(kSomeText + "/X Do\n",
                          "<< /Font << /F1 5 0 R >> /XObject << /X 6 0 R >> >>",
                          {kFont, recursive_form})},
    };
    for (const Case &row : cases) {
        const Outcome outcome = run(row.bytes);
        EXPECT_EQ(outcome.error, "") << row.name;
        EXPECT_TRUE(outcome.markdown.starts_with("### Source page 1\n\n")) << row.name;
        EXPECT_NE(outcome.markdown.find("A line of ordinary text on the page."), std::string::npos)
            << row.name << ": " << outcome.markdown;
        EXPECT_LT(outcome.elapsed, std::chrono::milliseconds(5'000)) << row.name;
    }
}

// Each prefix of the file must either give page 1 or be refused with the unreadable sentence; any
// other error fails the test.
TEST(PdfHostile, TruncatedFilesAreReadOrRefused) {
    const std::vector<std::uint8_t> whole = hand_written_pdf(
        kSomeText + repeated(50, [](int i) { return std::to_string(i) + " 0 m 1 1 l S\n"; }),
        kFontResources, {kFont});
    for (const double share : {0.1, 0.3, 0.5, 0.7, 0.9, 0.99}) {
        // For a 2,000-byte file, a share of 0.99 keeps the first 1,980 bytes.
        const auto cut = static_cast<std::size_t>(static_cast<double>(whole.size()) * share);
        const Outcome outcome = run({whole.begin(), whole.begin() + static_cast<long>(cut)});
        if (outcome.error.empty()) {
            EXPECT_TRUE(outcome.markdown.starts_with("### Source page 1")) << share;
        } else {
            EXPECT_EQ(outcome.error, pdf::kUnreadableMessage) << share;
        }
    }
}

// Boxes with coordinates no page has are dropped before any sort or integer conversion.
TEST(PdfHostile, TheLayoutDropsNonFiniteBoxes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    PdfPageInput input;
    input.width = 595;
    input.height = 842;
    // For each of NaN, +inf and -inf this adds a text box with a bad x, a text box with x restored
    // but a bad size, and a graphic with a bad y: nine boxes that must all be dropped.
    for (const double bad : {nan, inf, -inf}) {
        pdf::TextBox text;
        text.x = bad;
        text.y = 10;
        text.width = 10;
        text.height = 12;
        text.size = 12;
        text.text = "lost";
        input.texts.push_back(text);
        text.x = 10;
        text.size = bad;
        input.texts.push_back(text);
        pdf::GraphicBox graphic;
        graphic.x = 10;
        graphic.y = bad;
        graphic.width = 100;
        graphic.height = 0.5;
        input.graphics.push_back(graphic);
    }
    // Huge but finite, so it must be kept and laid out like any other box.
    pdf::TextBox kept;
    kept.x = 1e300;
    kept.y = 1e300;
    kept.width = 10;
    kept.height = 12;
    kept.size = 1e300;
    kept.text = "far but finite";
    input.texts.push_back(kept);
    const auto layout = lay_out_pdf_page(input);
    ASSERT_TRUE(layout.has_value());
    // Exactly one part means none of the nine bad boxes produced output.
    ASSERT_EQ(layout->parts.size(), 1u);
    EXPECT_EQ(layout->parts[0].markdown, "# far but finite");
}

// At the limits of a page (20,000 text items, 5,000 paths) the layout stays quick.
TEST(PdfHostile, TheLayoutStaysQuickAtThePageLimits) {
    PdfPageInput input;
    input.width = 595;
    input.height = 842;
    // 100 items per row, 5.8 apart, and 200 rows 4.1 apart; every seventh item is the text "1."
    // instead of a word.
    for (int index = 0; index < 20'000; ++index) {
        pdf::TextBox text;
        text.x = 10 + (index % 100) * 5.8;
        text.y = 10 + (index / 100) * 4.1;
        text.width = 4;
        text.height = 3;
        text.size = 3;
        text.text = index % 7 == 0 ? "1." : "word";
        input.texts.push_back(text);
    }
    // Alternating flat (6 by 0.5) and upright (0.5 by 9) paths, 70 per row, about 72 rows.
    for (int index = 0; index < 5'000; ++index) {
        pdf::GraphicBox path;
        path.x = 5 + (index % 70) * 8.3;
        path.y = 5 + (index / 70) * 11.5;
        path.width = index % 2 == 0 ? 6 : 0.5;
        path.height = index % 2 == 0 ? 0.5 : 9;
        input.graphics.push_back(path);
    }
    // Only the layout call is timed, not the building of the input.
    const auto start = std::chrono::steady_clock::now();
    const auto layout = lay_out_pdf_page(input);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // The streamed message is evaluated only on failure, so error() is read only when no layout
    // came back.
    ASSERT_TRUE(layout.has_value()) << layout.error().message;
    EXPECT_LT(elapsed, std::chrono::milliseconds(2'000));
}

} // namespace
} // namespace quorvello::imports
