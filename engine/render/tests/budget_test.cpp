/*
 * Checks check_document_budget, which either reports a document's total, text and image byte
 * counts or fails with one of the messages below. Image bytes are the lengths of the figures' data
 * URLs. The rows show that a figure is a PNG or JPEG data URL image standing alone as its
 * paragraph's only content on one line. An image in a sentence, two in one paragraph, a reference
 * or angle-bracket image, a GIF or a web address all count as text.
 */
#include "engine/render/budget.h"
#include "engine/render/tests/image_fixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace quorvello::render {
namespace {

using testing::data_url;

// Expected messages, compared with the error text exactly.
constexpr const char *kWhole = "Documents support up to 8 MiB including embedded figures.";
constexpr const char *kFigures = "Embedded figures exceed the document image budget.";
constexpr const char *kText =
    "Conversion supports up to 1 MiB of text plus 6 MiB of embedded figures.";
constexpr const char *kMismatch = "The embedded image type does not match its contents.";
constexpr const char *kTooLarge = "An embedded image exceeds the PDF image limit.";
constexpr std::size_t kMiB = 1'048'576;

std::string png1() {
    return data_url("png", testing::encode_png(1, 1));
}

/// A PNG whose header claims `w` × `h` pixels, padded after its end to `payload` Base64
/// characters; the header reader never looks past the header.
std::string png_url(std::uint32_t w, std::uint32_t h, std::size_t payload = 0) {
    // Bytes 16–19 and 20–23 of a PNG hold its width and height, big-endian, in the IHDR chunk;
    // they are overwritten here.
    auto png = testing::encode_png(1, 1);
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = static_cast<std::uint8_t>(w >> (24 - 8 * i));
        png[20 + i] = static_cast<std::uint8_t>(h >> (24 - 8 * i));
    }
    // payload Base64 characters decode to payload / 4 * 3 bytes, so the zero padding brings the
    // URL's payload to about that length: 1'000'000 gives 750'000 bytes and 1'000'000 characters.
    // A smaller payload leaves the PNG as it is.
    if (payload / 4 * 3 > png.size()) {
        png.resize(payload / 4 * 3, 0);
    }
    return data_url("png", png);
}

std::string figures(int count, const std::function<std::string()> &url) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        // Each figure gets its own paragraph, with a blank line after it, and a fresh URL from the
        // callback.
        text += "![f" + std::to_string(i) + "](" + url() + ")\n\n";
    }
    return text;
}

struct BudgetCase {
    const char *name;
    std::function<std::string()> text;
    // Expected image bytes when the check passes (text bytes follow from the length).
    std::function<std::uint64_t()> image_bytes;
    const char *error;
};

void PrintTo(const BudgetCase &row, std::ostream *out) {
    *out << row.name;
}

class ChecksDocumentBudget : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(ChecksDocumentBudget, Answer) {
    const std::string text = GetParam().text();
    const auto answer = check_document_budget(text);
    if (GetParam().error != nullptr) {
        ASSERT_FALSE(answer.has_value());
        EXPECT_EQ(answer.error().message, GetParam().error);
        return;
    }
    ASSERT_TRUE(answer.has_value()) << answer.error().message;
    const std::uint64_t images = GetParam().image_bytes();
    // The text bytes are whatever the figures' URLs leave of the total.
    EXPECT_EQ(*answer, (BudgetResult{text.size(), text.size() - images, images}));
}

// Rows that expect an error, or whose images all count as text, expect no image bytes.
auto none() {
    return [] { return std::uint64_t{0}; };
}

// Pairs of rows fix the limits. Exactly 1 MiB of text passes and one byte more fails, and 100
// figures pass while 101 fail. Four 4000 × 4000 figures (64 million pixels) pass and five fail.
// Seven figures of about a million characters each pass the per-image check but exceed 6 MiB
// together. A document over 8 MiB reports the whole-document message, not the text one.
INSTANTIATE_TEST_SUITE_P(
    RenderCases, ChecksDocumentBudget,
    ::testing::Values(
        BudgetCase{"empty", [] { return std::string(); }, none(), nullptr},
        BudgetCase{"plain_text", [] { return std::string("# Title\n\nSome *text*.\n"); }, none(),
                   nullptr},
        BudgetCase{"exactly_one_mib_of_text", [] { return std::string(kMiB, 'a'); }, none(),
                   nullptr},
        BudgetCase{"one_byte_over_one_mib", [] { return std::string(kMiB + 1, 'a'); }, none(),
                   kText},
        BudgetCase{
            "multibyte_text_counts_bytes",
            [] { return std::string(kMiB / 2 + 1, 'a') + std::string(kMiB / 2, 'a') + "\xc3\xa9"; },
            none(), kText},
        BudgetCase{"over_eight_mib", [] { return std::string(8 * kMiB + 1, 'a'); }, none(), kWhole},
        BudgetCase{"one_figure", [] { return "Intro\n\n![chart](" + png1() + ")\n\nEnd\n"; },
                   [] { return std::uint64_t{png1().size()}; }, nullptr},
        BudgetCase{
            "jpeg_figure_with_title",
            [] { return "![p](" + data_url("jpeg", testing::encode_jpeg(8, 8)) + " \"Title\")\n"; },
            [] { return std::uint64_t{data_url("jpeg", testing::encode_jpeg(8, 8)).size()}; },
            nullptr},
        BudgetCase{"figure_in_list_item", [] { return "- ![a](" + png1() + ")\n"; },
                   [] { return std::uint64_t{png1().size()}; }, nullptr},
        BudgetCase{"figure_with_crlf", [] { return "![a](" + png1() + ")\r\n\r\ntext\r\n"; },
                   [] { return std::uint64_t{png1().size()}; }, nullptr},
        BudgetCase{"image_inside_sentence_is_text",
                   [] { return "See ![a](" + png1() + ") here.\n"; }, none(), nullptr},
        BudgetCase{"two_images_in_one_paragraph_are_text",
                   [] { return "![a](" + png1() + ")![b](" + png1() + ")\n"; }, none(), nullptr},
        BudgetCase{"figure_over_two_lines_is_text",
                   [] { return "Caption\n![a](" + png1() + ")\n"; }, none(), nullptr},
        BudgetCase{"reference_image_is_text", [] { return "![a][ref]\n\n[ref]: " + png1() + "\n"; },
                   none(), nullptr},
        BudgetCase{"angle_bracket_source_is_text", [] { return "![a](<" + png1() + ">)\n"; },
                   none(), nullptr},
        BudgetCase{"gif_is_no_figure",
                   [] { return std::string("![a](data:image/gif;base64,R0lGODlhAQABAAAAACw=)\n"); },
                   none(), nullptr},
        BudgetCase{"web_image_is_no_figure",
                   [] { return std::string("![a](https://example.com/a.png) data:image/\n"); },
                   none(), nullptr},
        BudgetCase{"hundred_figures", [] { return figures(100, png1); },
                   [] { return std::uint64_t{100 * png1().size()}; }, nullptr},
        BudgetCase{"hundred_and_one_figures", [] { return figures(101, png1); }, none(), kFigures},
        BudgetCase{"figures_over_six_mib",
                   [] { return figures(7, [] { return png_url(10, 10, 1'000'000); }); }, none(),
                   kFigures},
        BudgetCase{"figure_pixels_over_64_million",
                   [] { return figures(5, [] { return png_url(4000, 4000); }); }, none(), kFigures},
        BudgetCase{"figure_pixels_at_64_million",
                   [] { return figures(4, [] { return png_url(4000, 4000); }); },
                   [] { return std::uint64_t{4 * png_url(4000, 4000).size()}; }, nullptr},
        BudgetCase{"png_labelled_jpeg_figure",
                   [] { return "![a](" + data_url("jpeg", testing::encode_png(2, 2)) + ")\n"; },
                   none(), kMismatch},
        BudgetCase{"png_labelled_jpeg_in_sentence_is_text",
                   [] { return "x ![a](" + data_url("jpeg", testing::encode_png(2, 2)) + ")\n"; },
                   none(), nullptr},
        BudgetCase{
            "oversized_payload_figure",
            [] { return "![a](data:image/png;base64," + std::string(kMiB + 4, 'A') + ")\n"; },
            none(), kTooLarge},
        BudgetCase{"figures_leave_text_within_one_mib",
                   [] {
                       // The text comes to kMiB − 100 bytes plus the blank line and 9 bytes of
                       // markup around each URL, kMiB − 80 in all. It passes only because the
                       // figure URLs are left out of the text count.
                       return std::string(kMiB - 100, 'a') + "\n\n" +
                              figures(2, [] { return png_url(10, 10, 900'000); });
                   },
                   [] { return std::uint64_t{2 * png_url(10, 10, 900'000).size()}; }, nullptr},
        BudgetCase{"text_over_one_mib_beside_figures",
                   [] { return std::string(kMiB + 10, 'a') + "\n\n" + figures(1, png1); }, none(),
                   kText}),
    [](const auto &row) { return std::string(row.param.name); });

} // namespace
} // namespace quorvello::render
