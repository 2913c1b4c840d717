/*
 * Checks PdfDocument::load and its page answers on a two-page cairo PDF, one page portrait and one
 * landscape. It also checks copies rewritten by the qpdf command-line tool to rotate a page or add
 * encryption.
 */
#include "engine/pdf/pdf_document.h"

#include "engine/pdf/tests/drawn_pdf.h"
#include "platform/tests/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace quorvello::pdf {
namespace {

using testing::draw_pdf;
using testing::DrawnPage;
using testing::DrawnText;

std::vector<std::uint8_t> two_pages() {
    DrawnPage portrait;
    portrait.texts.push_back(DrawnText{72, 100, 12, "First page"});
    DrawnPage landscape;
    // The landscape page is drawn at 842 × 595, so its shown size comes from its box, not from any
    // rotation.
    landscape.width = 842;
    landscape.height = 595;
    landscape.texts.push_back(DrawnText{72, 100, 12, "Second page"});
    return draw_pdf({portrait, landscape});
}

// Runs qpdf on `input` with `arguments` and answers the file it wrote.
std::vector<std::uint8_t> through_qpdf(const std::vector<std::uint8_t> &input,
                                       const std::string &arguments) {
    platform::testing::TempFolder folder;
    const auto in = folder.write("in.pdf", std::string(input.begin(), input.end()));
    const auto out = folder / "out.pdf";
    const std::string command =
        "qpdf " + arguments + " '" + in.string() + "' '" + out.string() + "' 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    const std::string written = platform::testing::read_bytes(out);
    return {written.begin(), written.end()};
}

TEST(PdfDocument, LoadsPagesAndTheirShownSizes) {
    auto document = PdfDocument::load(two_pages());
    ASSERT_TRUE(document.has_value()) << document.error().message;
    EXPECT_EQ(document->page_count(), 2);
    EXPECT_NEAR(document->page_size(1).width, 595, 0.01);
    EXPECT_NEAR(document->page_size(1).height, 842, 0.01);
    EXPECT_NEAR(document->page_size(2).width, 842, 0.01);
    EXPECT_NEAR(document->page_size(2).height, 595, 0.01);
}

TEST(PdfDocument, RotationSwapsTheShownSides) {
    // +90:1 rotates only page 1, by 90 degrees, so its 595 × 842 box is shown as 842 × 595.
    auto document = PdfDocument::load(through_qpdf(two_pages(), "--rotate=+90:1"));
    ASSERT_TRUE(document.has_value()) << document.error().message;
    EXPECT_NEAR(document->page_size(1).width, 842, 0.01);
    EXPECT_NEAR(document->page_size(1).height, 595, 0.01);
}

TEST(PdfDocument, SurvivesBeingMoved) {
    auto loaded = PdfDocument::load(two_pages());
    ASSERT_TRUE(loaded.has_value());
    // Two move constructions in a row must carry the State along with the buffer poppler reads.
    PdfDocument moved = std::move(*loaded);
    PdfDocument target = std::move(moved);
    EXPECT_EQ(target.page_count(), 2);
}

TEST(PdfDocument, RefusesWhatItCannotRead) {
    const std::vector<std::uint8_t> valid = two_pages();
    const std::string garbage = "%PDF-1.7\nthis is not a PDF at all\n%%EOF\n";
    struct Case {
        const char *name;
        std::vector<std::uint8_t> bytes;
        std::string_view message;
    };
    // Empty input is refused before poppler runs. A 40-byte prefix of a valid file lacks the end
    // of the file, where its cross-reference data sits. Both encrypted copies need the user
    // password "secret", one with 256-bit and one with 128-bit AES, so both get the password
    // message.
    const Case cases[] = {
        {"empty", {}, kUnreadableMessage},
        {"text", {garbage.begin(), garbage.end()}, kUnreadableMessage},
        {"header only", {valid.begin(), valid.begin() + 40}, kUnreadableMessage},
        {"user password", through_qpdf(valid, "--encrypt secret owner 256 --"), kPasswordMessage},
        {"old user password", through_qpdf(valid, "--encrypt secret owner 128 --use-aes=y --"),
         kPasswordMessage},
    };
    for (const Case &row : cases) {
        auto document = PdfDocument::load(row.bytes);
        ASSERT_FALSE(document.has_value()) << row.name;
        EXPECT_EQ(document.error().message, row.message) << row.name;
        // A load failure is an ordinary failure, never a cancellation.
        EXPECT_FALSE(document.error().is_cancelled()) << row.name;
    }
}

TEST(PdfDocument, OpensAFileLockedOnlyAgainstEditing) {
    // A file with an empty user password and only an owner password opens without asking for one,
    // so load succeeds.
    auto document = PdfDocument::load(through_qpdf(two_pages(), "--encrypt '' owner 256 --"));
    ASSERT_TRUE(document.has_value()) << document.error().message;
    EXPECT_EQ(document->page_count(), 2);
}

} // namespace
} // namespace quorvello::pdf
