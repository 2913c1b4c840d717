/*
 * Checks check_embedded_image on one source at a time. It gives a pixel size for an accepted PNG
 * or JPEG data URL, no size and no error for a source it does not treat as such a URL, or an error
 * with one of the messages below. The helpers build real encoded pictures, forge PNG header sizes,
 * insert JPEG metadata or alter one Base64 letter, so each row isolates one rule.
 */
#include "engine/render/embedded_image.h"
#include "engine/render/tests/image_fixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace quorvello::render {
namespace {

using testing::data_url;

constexpr const char *kTooLarge = "An embedded image exceeds the PDF image limit.";
constexpr const char *kInvalid = "An embedded image is invalid.";
constexpr const char *kUnreadable = "An embedded image could not be read.";
constexpr const char *kPixels = "An embedded image exceeds the PDF pixel limit.";
constexpr const char *kMismatch = "The embedded image type does not match its contents.";

struct CheckCase {
    const char *name;
    std::function<std::string()> source;
    std::optional<ImageSize> size; // expected size when the check passes
    const char *error;             // expected message when it fails
};

// Names a failing row by its case name.
void PrintTo(const CheckCase &row, std::ostream *out) {
    *out << row.name;
}

class ChecksEmbeddedImages : public ::testing::TestWithParam<CheckCase> {};

TEST_P(ChecksEmbeddedImages, Answer) {
    const auto &c = GetParam();
    const auto answer = check_embedded_image(c.source());
    if (c.error != nullptr) {
        ASSERT_FALSE(answer.has_value());
        EXPECT_EQ(answer.error().message, c.error);
        return;
    }
    ASSERT_TRUE(answer.has_value()) << answer.error().message;
    // A passing row must give exactly the expected size, which is nullopt for sources not treated
    // as embedded images.
    EXPECT_EQ(*answer, c.size);
}

std::string png_url(std::uint32_t w, std::uint32_t h) {
    return data_url("png", testing::encode_png(w, h));
}

std::string jpeg_url(std::uint32_t w, std::uint32_t h) {
    return data_url("jpeg", testing::encode_jpeg(w, h));
}

/// A PNG header that claims the given size; the reader never looks at the pixels.
std::string png_claiming(std::uint32_t w, std::uint32_t h) {
    // The PNG starts as a real 1 × 1 image; bytes 16–23, its big-endian IHDR width and height, are
    // replaced.
    auto png = testing::encode_png(1, 1);
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = static_cast<std::uint8_t>(w >> (24 - 8 * i));
        png[20 + i] = static_cast<std::uint8_t>(h >> (24 - 8 * i));
    }
    return data_url("png", png);
}

/// A JPEG with `filler` bytes of metadata (an APP1 segment) before its frame header.
std::string jpeg_with_metadata(std::uint32_t w, std::uint32_t h, std::size_t filler) {
    auto jpeg = testing::encode_jpeg(w, h);
    // An APP1 marker with a two-byte big-endian length that counts itself, hence filler + 2. The
    // field tops out at 65535, so filler must stay at or below 65533. The segment goes in at
    // offset 2, just after the start-of-image marker.
    std::vector<std::uint8_t> segment{0xFF, 0xE1, static_cast<std::uint8_t>((filler + 2) >> 8),
                                      static_cast<std::uint8_t>((filler + 2) & 0xFF)};
    segment.resize(segment.size() + filler, 'x');
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    return data_url("jpeg", jpeg);
}

/// A large PNG payload whose letter `from_end` places before its end is `letter`.
std::string large_png_with(char letter, std::size_t from_end) {
    auto png = testing::encode_png(1, 1);
    // 30'000 zero bytes push the payload's end far past the first bytes the header reader looks
    // at.
    png.resize(png.size() + 30'000, 0);
    std::string url = data_url("png", png);
    // from_end 10 replaces the tenth character from the end of the URL, inside the Base64 payload.
    url[url.size() - from_end] = letter;
    return url;
}

/// A valid payload of exactly `chars` Base64 characters that decodes to no picture.
std::string payload_of(std::size_t chars) {
    // Zero letters are valid Base64 for zero bytes, so only the size limit and the picture reader
    // can reject it.
    return std::string(chars, 'A');
}

// Pairs of rows fix the limits. 4000 × 4000 (16'000'000 pixels) and 8192 × 1953 (15'998'976) pass,
// while 4001 × 4000 (16'004'000), a side of 8193 or a zero width fail. A payload of 1'048'576
// letters passes the size check and fails as unreadable. One of 1'048'577 fails as too large
// although that length is no whole number of Base64 groups, so size is checked first. A stray '*'
// near the end gives no size and no error, while '=' there is invalid.
INSTANTIATE_TEST_SUITE_P(
    RenderSources, ChecksEmbeddedImages,
    ::testing::Values(
        CheckCase{"png", [] { return png_url(40, 30); }, ImageSize{40, 30}, nullptr},
        CheckCase{"jpeg", [] { return jpeg_url(16, 9); }, ImageSize{16, 9}, nullptr},
        // The header is read from the first bytes; a late frame header still counts, and a
        // fault after the first bytes still fails the whole payload.
        CheckCase{"jpeg_frame_header_after_60_kib_of_metadata",
                  [] { return jpeg_with_metadata(16, 9, 60'000); }, ImageSize{16, 9}, nullptr},
        CheckCase{"large_png_with_a_bad_letter_near_its_end",
                  [] { return large_png_with('*', 10); }, std::nullopt, nullptr},
        CheckCase{"large_png_with_padding_near_its_end", [] { return large_png_with('=', 10); },
                  std::nullopt, kInvalid},
        CheckCase{"largest_side", [] { return png_claiming(8192, 1953); }, ImageSize{8192, 1953},
                  nullptr},
        CheckCase{"exactly_16_million_pixels", [] { return png_claiming(4000, 4000); },
                  ImageSize{4000, 4000}, nullptr},
        CheckCase{"web_address", [] { return std::string("https://example.com/a.png"); },
                  std::nullopt, nullptr},
        CheckCase{"relative_path", [] { return std::string("pics/a.png"); }, std::nullopt, nullptr},
        CheckCase{"gif_data_url", [] { return std::string("data:image/gif;base64,R0lGODlh"); },
                  std::nullopt, nullptr},
        CheckCase{"webp_data_url",
                  [] { return data_url("webp", testing::encode_webp_lossy(2, 2)); }, std::nullopt,
                  nullptr},
        CheckCase{"upper_case_type", [] { return "data:image/PNG;base64,iVBORw0KGgo="; },
                  std::nullopt, nullptr},
        CheckCase{"not_base64", [] { return std::string("data:image/png,iVBOR"); }, std::nullopt,
                  nullptr},
        CheckCase{"empty_payload", [] { return std::string("data:image/png;base64,"); },
                  std::nullopt, nullptr},
        CheckCase{"whitespace_in_payload", [] { return "data:image/png;base64,iVBO Rw=="; },
                  std::nullopt, nullptr},
        CheckCase{"trailing_text", [] { return png_url(1, 1) + " \"title\""; }, std::nullopt,
                  nullptr},
        CheckCase{"payload_at_limit_is_read",
                  [] { return "data:image/png;base64," + payload_of(1'048'576); }, std::nullopt,
                  kUnreadable},
        CheckCase{"payload_over_limit",
                  [] { return "data:image/png;base64," + payload_of(1'048'577); }, std::nullopt,
                  kTooLarge},
        CheckCase{"padding_in_middle", [] { return "data:image/png;base64,iV==BORw"; },
                  std::nullopt, kInvalid},
        CheckCase{"impossible_length", [] { return "data:image/png;base64,iVBORw0KG"; },
                  std::nullopt, kInvalid},
        CheckCase{"not_a_picture", [] { return "data:image/png;base64,aGVsbG8gd29ybGQ="; },
                  std::nullopt, kUnreadable},
        CheckCase{"zero_width", [] { return png_claiming(0, 10); }, std::nullopt, kPixels},
        CheckCase{"side_over_8192", [] { return png_claiming(8193, 1); }, std::nullopt, kPixels},
        CheckCase{"over_16_million_pixels", [] { return png_claiming(4001, 4000); }, std::nullopt,
                  kPixels},
        CheckCase{"png_labelled_jpeg", [] { return data_url("jpeg", testing::encode_png(3, 3)); },
                  std::nullopt, kMismatch},
        CheckCase{"jpeg_labelled_png", [] { return data_url("png", testing::encode_jpeg(3, 3)); },
                  std::nullopt, kMismatch},
        CheckCase{"webp_labelled_png",
                  [] { return data_url("png", testing::encode_webp_lossless(3, 3)); }, std::nullopt,
                  kMismatch},
        CheckCase{"bmp_labelled_png", [] { return data_url("png", testing::encode_bmp(3, 3)); },
                  std::nullopt, kMismatch}),
    [](const auto &row) { return std::string(row.param.name); });

} // namespace
} // namespace quorvello::render
