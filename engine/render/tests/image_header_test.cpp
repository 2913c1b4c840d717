/*
 * Checks that read_image_header reads an image's format and pixel size from its leading bytes. One
 * table holds pictures made by the fixture encoders, each row stating its expected header. A
 * second table holds damaged or foreign inputs that must all give std::nullopt. Rows carry lambdas
 * rather than bytes, so each encoding runs inside the test body when it calls GetParam(). Two
 * standalone tests cover a JPEG whose frame header comes after long skipped segments, and a PNG
 * whose width is zeroed after encoding.
 */
#include "engine/render/image_header.h"
#include "engine/render/tests/image_fixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace quorvello::render {
namespace {

using testing::Bytes;

struct EncodedCase {
    const char *name;
    std::function<Bytes()> encode;
    ImageHeader expected;
};

// gtest finds this overload by argument-dependent lookup and prints only the row name in failure
// messages, instead of dumping the std::function.
void PrintTo(const EncodedCase &row, std::ostream *out) {
    *out << row.name;
}

class ReadsRealPictures : public ::testing::TestWithParam<EncodedCase> {};

TEST_P(ReadsRealPictures, FormatAndSize) {
    const Bytes bytes = GetParam().encode();
    EXPECT_EQ(read_image_header(bytes), GetParam().expected);
}

// The last argument names each instance after row.name, so names must stay unique and use only
// letters, digits and underscores. The bmp_top_down row passes height -3 and expects 3, so a
// negative stored height is reported by its magnitude.
INSTANTIATE_TEST_SUITE_P(
    RenderEncoders, ReadsRealPictures,
    ::testing::Values(
        EncodedCase{"png", [] { return testing::encode_png(37, 5); }, {ImageFormat::Png, 37, 5}},
        EncodedCase{
            "png_one_pixel", [] { return testing::encode_png(1, 1); }, {ImageFormat::Png, 1, 1}},
        EncodedCase{
            "jpeg", [] { return testing::encode_jpeg(33, 17); }, {ImageFormat::Jpeg, 33, 17}},
        EncodedCase{"webp_lossy",
                    [] { return testing::encode_webp_lossy(21, 9); },
                    {ImageFormat::Webp, 21, 9}},
        EncodedCase{"webp_lossless",
                    [] { return testing::encode_webp_lossless(300, 2); },
                    {ImageFormat::Webp, 300, 2}},
        EncodedCase{"webp_extended",
                    [] { return testing::encode_webp_extended(12, 34); },
                    {ImageFormat::Webp, 12, 34}},
        EncodedCase{
            "bmp_bottom_up", [] { return testing::encode_bmp(7, 3); }, {ImageFormat::Bmp, 7, 3}},
        EncodedCase{
            "bmp_top_down", [] { return testing::encode_bmp(7, -3); }, {ImageFormat::Bmp, 7, 3}}),
    [](const auto &row) { return std::string(row.param.name); });

struct BadCase {
    const char *name;
    std::function<Bytes()> bytes;
};

void PrintTo(const BadCase &row, std::ostream *out) {
    *out << row.name;
}

class RefusesUnreadableHeaders : public ::testing::TestWithParam<BadCase> {};

TEST_P(RefusesUnreadableHeaders, AnswersNothing) {
    EXPECT_EQ(read_image_header(GetParam().bytes()), std::nullopt);
}

// Clamps n to the buffer length, so asking for more bytes than exist returns the input unchanged
// instead of padding it with zeros.
Bytes cut(Bytes b, std::size_t n) {
    b.resize(std::min(n, b.size()));
    return b;
}

/// A JPEG with its frame header removed: markers until the scan, but no size.
Bytes jpeg_without_frame() {
    return Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x00, 0x00, 0xFF, 0xDA, 0x00, 0x02};
}

// png_cut_in_ihdr keeps 20 bytes. By the offsets in ReportsZeroSizeAsStated, that holds the width
// at bytes 16 to 19 but not the height after it, so a half-read size must not be answered. A
// negative BMP width is refused, while a negative height is accepted above.
INSTANTIATE_TEST_SUITE_P(
    RenderInputs, RefusesUnreadableHeaders,
    ::testing::Values(
        BadCase{"empty", [] { return Bytes{}; }},
        BadCase{"text",
                [] {
                    return Bytes{'h', 'e', 'l', 'l', 'o'};
                }},
        BadCase{"gif", [] { return Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}; }},
        BadCase{"png_signature_only", [] { return cut(testing::encode_png(4, 4), 8); }},
        BadCase{"png_cut_in_ihdr", [] { return cut(testing::encode_png(4, 4), 20); }},
        BadCase{"jpeg_cut_before_frame", [] { return cut(testing::encode_jpeg(4, 4), 12); }},
        BadCase{"jpeg_scan_before_frame", jpeg_without_frame},
        BadCase{"jpeg_zero_length_segment",
                [] { return Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x00, 0xFF, 0xC0}; }},
        BadCase{"webp_cut", [] { return cut(testing::encode_webp_lossy(4, 4), 24); }},
        BadCase{"riff_not_webp",
                [] { return Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}; }},
        BadCase{"bmp_cut", [] { return cut(testing::encode_bmp(2, 2), 20); }},
        BadCase{"bmp_negative_width", [] { return testing::encode_bmp(-2, 2); }}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(RenderReadImageHeader, ReadsJpegSizeAfterLargeSegments) {
    // Metadata segments before the frame header are skipped by their lengths.
    Bytes jpeg = testing::encode_jpeg(10, 20);
    // Each of the three segments declares length 0xFFFF, which counts its own two bytes, hence the
    // 0xFFFF - 2 zero bytes added. That puts 3 × 65537 = 196611 bytes before the frame header,
    // which the reader must cross by following lengths.
    Bytes padded{0xFF, 0xD8};
    for (int i = 0; i < 3; ++i) {
        padded.insert(padded.end(), {0xFF, 0xE1, 0xFF, 0xFF});
        padded.resize(padded.size() + 0xFFFF - 2, 0);
    }
    // Starting from begin() + 2 drops the encoded file's own start marker, which padded already
    // holds, leaving one well-formed JPEG.
    padded.insert(padded.end(), jpeg.begin() + 2, jpeg.end());
    EXPECT_EQ(read_image_header(padded), (ImageHeader{ImageFormat::Jpeg, 10, 20}));
}

// A zero width is passed through as 0 rather than treated as unreadable, so callers must judge
// sizes themselves.
TEST(RenderReadImageHeader, ReportsZeroSizeAsStated) {
    Bytes png = testing::encode_png(3, 3);
    png[16] = png[17] = png[18] = png[19] = 0; // width field of IHDR
    EXPECT_EQ(read_image_header(png), (ImageHeader{ImageFormat::Png, 0, 3}));
}

} // namespace
} // namespace quorvello::render
