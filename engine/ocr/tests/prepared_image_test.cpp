/*
 * Checks the image path. It covers the order in which prepare_image refuses files and the size of
 * what it makes, the helpers it uses (reduced_size, flatten_on_white, EXIF orientation), the
 * trimming and limits of finish_recognized_text, and the order of import_source's signal, size and
 * type checks. Small builders make header-only or broken files in memory, so the size checks run
 * without any large picture being decoded.
 */
#include "engine/import/dispatch.h"
#include "engine/import/image_import.h"
#include "engine/jobs/cancellation_token.h"
#include "engine/ocr/exif_orientation.h"
#include "engine/ocr/image_decode.h"
#include "engine/ocr/image_reduction.h"
#include "engine/ocr/prepared_image.h"
#include "engine/ocr/text_recognition.h"
#include "engine/render/image_header.h"
#include "engine/render/tests/image_fixtures.h"

#include <gtest/gtest.h>

namespace quorvello::ocr {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fixtures = render::testing;

// Writes the most significant byte first: i = 0 shifts by 24, so 8,193 (0x2001) becomes 00 00 20
// 01.
void put_be32(Bytes &bytes, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    }
}

/// A PNG file cut after its header chunk, stating this size: a few dozen bytes that would
/// decode to a huge picture.
Bytes png_header_only(std::uint32_t width, std::uint32_t height) {
    Bytes png = fixtures::encode_png(4, 4);
    // The pixel data is gone, so a case that passed the size check would later fail as invalid.
    // Each expected kImagePixelsMessage therefore shows that the limits ran first.
    png.resize(33);
    put_be32(png, 16, width);
    put_be32(png, 20, height);
    return png;
}

Bytes gif(std::uint16_t width, std::uint16_t height) {
    // Only the signature, a little-endian width and height and a final byte are filled in, and
    // there is no image data. For example, 9,000 (0x2328) is stored as 0x28, 0x23.
    Bytes bytes = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0, ';'};
    bytes[6] = width & 0xFF;
    bytes[7] = width >> 8;
    bytes[8] = height & 0xFF;
    bytes[9] = height >> 8;
    return bytes;
}

Bytes tiff(std::uint32_t width, std::uint32_t height) {
    Bytes bytes = {'I', 'I', 42, 0, 8, 0, 0, 0, 2, 0};
    // Appends one little-endian directory entry: the tag, a type field, a count of 1 and the
    // value. The two calls put the width under tag 256 and the height under tag 257, and the four
    // zero bytes appended after them end the directory.
    const auto entry = [&bytes](std::uint16_t tag, std::uint32_t value) {
        const std::uint8_t fields[] = {static_cast<std::uint8_t>(tag),
                                       static_cast<std::uint8_t>(tag >> 8),
                                       4,
                                       0,
                                       1,
                                       0,
                                       0,
                                       0,
                                       static_cast<std::uint8_t>(value),
                                       static_cast<std::uint8_t>(value >> 8),
                                       static_cast<std::uint8_t>(value >> 16),
                                       static_cast<std::uint8_t>(value >> 24)};
        bytes.insert(bytes.end(), std::begin(fields), std::end(fields));
    };
    entry(256, width);
    entry(257, height);
    bytes.insert(bytes.end(), {0, 0, 0, 0});
    return bytes;
}

/// A BMP whose header asks for run-length compression (8-bit RLE).
Bytes rle_bmp() {
    Bytes bmp = fixtures::encode_bmp(8, 8);
    // The picture stays 8 × 8, well within the limits, so the refusal this case expects cannot
    // come from the size check.
    bmp[28] = 8;
    bmp[30] = 1;
    return bmp;
}

Bytes truncated(Bytes bytes) {
    bytes.resize(bytes.size() / 2);
    return bytes;
}

TEST(PrepareImage, RefusesInTheOrderOfItsChecks) {
    struct Case {
        const char *name;
        Bytes bytes;
        std::string_view message;
    };
    // The cases follow the checks in order: unreadable headers, then side and pixel limits, then
    // the GIF/TIFF type refusal, then decoding. The 9,000-wide GIF gets the pixel message rather
    // than the type one, which shows size is judged before type.
    const Case cases[] = {
        {"empty", {}, kInvalidImageMessage},
        {"not a picture",
         {'%', 'P', 'D', 'F', '-', '1', '.', '7', 0, 0, 0, 0},
         kInvalidImageMessage},
        {"a zero width", png_header_only(0, 10), kImagePixelsMessage},
        {"8,193 pixels wide", png_header_only(8'193, 10), kImagePixelsMessage},
        {"16,001 pixels wide, header only", png_header_only(16'001, 10), kImagePixelsMessage},
        {"a decompression bomb", png_header_only(8'000, 8'000), kImagePixelsMessage},
        {"just over 16 megapixels", png_header_only(8'000, 2'001), kImagePixelsMessage},
        {"a GIF", gif(40, 30), kImageTypeMessage},
        {"a huge GIF: size before type", gif(9'000, 30), kImagePixelsMessage},
        {"a TIFF", tiff(40, 30), kImageTypeMessage},
        {"a truncated PNG", truncated(fixtures::encode_png(64, 64)), kInvalidImageMessage},
        {"a truncated JPEG", truncated(fixtures::encode_jpeg(64, 64)), kInvalidImageMessage},
        {"a truncated WebP", truncated(fixtures::encode_webp_lossy(64, 64)), kInvalidImageMessage},
        {"a run-length BMP", rle_bmp(), kInvalidImageMessage},
        {"a truncated BMP", truncated(fixtures::encode_bmp(64, 64)), kInvalidImageMessage},
    };
    for (const Case &c : cases) {
        const auto prepared = prepare_image(c.bytes);
        ASSERT_FALSE(prepared) << c.name;
        EXPECT_EQ(prepared.error().message, c.message) << c.name;
        EXPECT_FALSE(prepared.error().is_cancelled()) << c.name;
    }
}

TEST(PrepareImage, DecodesEachFormatIntoAPngOfTheReducedSize) {
    struct Case {
        const char *name;
        Bytes bytes;
        std::uint32_t width;
        std::uint32_t height;
    };
    // A 4,000 × 3,000 JPEG is 12,000,000 pixels and comes back 2,000 × 1,500, exactly 3,000,000. A
    // BMP stored top-down (negative height) must still report a height of 20.
    const Case cases[] = {
        {"a 100 × 100 PNG keeps its size", fixtures::encode_png(100, 100), 100, 100},
        {"a 4,000 × 3,000 JPEG is halved", fixtures::encode_jpeg(4'000, 3'000), 2'000, 1'500},
        {"lossy WebP", fixtures::encode_webp_lossy(60, 40), 60, 40},
        {"lossless WebP", fixtures::encode_webp_lossless(60, 40), 60, 40},
        {"extended WebP", fixtures::encode_webp_extended(60, 40), 60, 40},
        {"bottom-up BMP", fixtures::encode_bmp(30, 20), 30, 20},
        {"top-down BMP", fixtures::encode_bmp(30, -20), 30, 20},
        {"exactly 16 megapixels", fixtures::encode_png(8'000, 2'000), 3'464, 866},
    };
    for (const Case &c : cases) {
        const auto prepared = prepare_image(c.bytes);
        ASSERT_TRUE(prepared) << c.name << ": " << prepared.error().message;
        const auto header = render::read_image_header(*prepared);
        ASSERT_TRUE(header) << c.name;
        EXPECT_EQ(header->format, render::ImageFormat::Png) << c.name;
        EXPECT_EQ(header->width, c.width) << c.name;
        EXPECT_EQ(header->height, c.height) << c.name;
    }
}

TEST(ReducedSize, NeverEnlargesAndKeepsAboutThreeMegapixels) {
    struct Case {
        std::uint32_t width, height;
        PixelSize expected;
    };
    // 8,192 × 1 is only 8,192 pixels and stays as it is. 8,000 × 2,000 is 16,000,000 pixels and
    // becomes 3,464 × 866, which is 2,999,824 pixels with the 4:1 ratio kept.
    const Case cases[] = {
        {4'000, 3'000, {2'000, 1'500}}, {100, 100, {100, 100}},
        {2'000, 1'500, {2'000, 1'500}}, {8'192, 1, {8'192, 1}},
        {8'000, 2'000, {3'464, 866}},   {1, 1, {1, 1}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(reduced_size(c.width, c.height), c.expected) << c.width << "x" << c.height;
    }
}

TEST(FlattenOnWhite, TransparencyBecomesWhiteAndAreasAreAveraged) {
    Raster raster;
    raster.width = 2;
    raster.height = 1;
    // A transparent black pixel and an opaque black one.
    raster.rgba = {0, 0, 0, 0, 0, 0, 0, 255};
    // At full size the transparent pixel becomes white (255) and the opaque one stays black. At 1
    // × 1 the two are averaged, so 255 and 0 give 128.
    const RgbImage same = flatten_on_white(raster, {2, 1});
    EXPECT_EQ(same.rgb, (std::vector<std::uint8_t>{255, 255, 255, 0, 0, 0}));
    const RgbImage halved = flatten_on_white(raster, {1, 1});
    EXPECT_EQ(halved.rgb, (std::vector<std::uint8_t>{128, 128, 128}));
}

TEST(ExifOrientation, TurnsEachOfTheEightOrientationsUpright) {
    // The upright picture is 3 × 2 with pixel values 0..5 in reading order.
    Raster upright;
    upright.width = 3;
    upright.height = 2;
    for (std::uint8_t v = 0; v < 6; ++v) {
        upright.rgba.insert(upright.rgba.end(), {v, v, v, 255});
    }
    // Each orientation's stored picture, made by the inverse turn, comes back upright.
    const int inverse[9] = {0, 1, 2, 3, 4, 5, 8, 7, 6};
    // Index 0 of inverse is unused. Orientations 6 and 8 undo each other and every other
    // orientation is its own inverse, so turning by the inverse and then by the orientation must
    // give back the 3 × 2 picture.
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const Raster stored = apply_orientation(upright, inverse[orientation]);
        const Raster shown = apply_orientation(stored, orientation);
        EXPECT_EQ(shown.width, 3u) << orientation;
        EXPECT_EQ(shown.rgba, upright.rgba) << orientation;
    }
}

TEST(ExifOrientation, ReadsTheTagAndIgnoresMalformedSegments) {
    // Builds an Exif segment in either byte order with a single directory entry holding the
    // orientation, so the same value is read from little- and big-endian data.
    const auto payload = [](bool little, int orientation) {
        Bytes b = {'E', 'x', 'i', 'f', 0, 0};
        const std::uint8_t value = static_cast<std::uint8_t>(orientation);
        const Bytes tiff = little ? Bytes{'I', 'I', 42, 0, 8, 0,     0, 0, 1, 0, 0x12, 0x01, 3,
                                          0,   1,   0,  0, 0, value, 0, 0, 0, 0, 0,    0,    0}
                                  : Bytes{'M', 'M', 0, 42, 0, 0, 0,     8, 0, 1, 0x01, 0x12, 0,
                                          3,   0,   0, 0,  1, 0, value, 0, 0, 0, 0,    0,    0};
        b.insert(b.end(), tiff.begin(), tiff.end());
        return b;
    };
    EXPECT_EQ(exif_orientation(payload(true, 6)), 6);
    EXPECT_EQ(exif_orientation(payload(false, 8)), 8);
    // An orientation above 8, a segment cut to 20 bytes and a bare signature all yield 1 instead
    // of a failure.
    EXPECT_EQ(exif_orientation(payload(true, 9)), 1);
    Bytes cut = payload(true, 6);
    cut.resize(20);
    EXPECT_EQ(exif_orientation(cut), 1);
    EXPECT_EQ(exif_orientation(Bytes{'E', 'x', 'i', 'f'}), 1);
}

TEST(FinishRecognizedText, TrimsAndJudgesTheEnginesText) {
    EXPECT_EQ(finish_recognized_text("  Total\n\n\f"), "Total");
    // The leading U+3000 and U+00A0 and the trailing space and newline are removed, while the
    // blank line between the two lines is kept.
    EXPECT_EQ(finish_recognized_text("\xE3\x80\x80\xC2\xA0line one\n\nline two \n"),
              "line one\n\nline two");
    for (const std::string_view blank : {"", " \n\f", "\xE3\x80\x80"}) {
        const auto nothing = finish_recognized_text(blank);
        ASSERT_FALSE(nothing);
        EXPECT_TRUE(nothing.error().is_no_readable_text());
        EXPECT_EQ(nothing.error().message, kNoReadableTextMessage);
    }
    // Exactly kMaxRecognizedBytes passes and one byte more fails, so the limit is inclusive.
    EXPECT_TRUE(finish_recognized_text(std::string(kMaxRecognizedBytes, 'a')));
    const auto large = finish_recognized_text(std::string(kMaxRecognizedBytes + 1, 'a'));
    ASSERT_FALSE(large);
    EXPECT_EQ(large.error().message, kRecognizedTooLargeMessage);
}

TEST(ImageImport, ChecksTheSignalAndTheFileSizeFirst) {
    imports::ImportSource source;
    source.name = "big.png";
    source.kind = "image";
    // The file is one byte over kMaxImageBytes and holds only zeros, so nothing but its size can
    // decide this refusal.
    source.bytes = Bytes(imports::kMaxImageBytes + 1, 0);
    const auto large = imports::import_source(source, {});
    ASSERT_FALSE(large);
    EXPECT_EQ(large.error().message, imports::kImageTooLargeMessage);

    jobs::CancellationToken token;
    token.raise();
    imports::ImportOptions options;
    options.signal = &token;
    // The same oversized file with a raised token reports cancellation rather than size, so the
    // signal is checked before the file size.
    const auto cancelled = imports::import_source(source, options);
    ASSERT_FALSE(cancelled);
    EXPECT_TRUE(cancelled.error().is_cancelled());

    source.bytes = gif(10, 10);
    // GIF bytes under a .png name still get the type message, so the content decides the format,
    // not the name.
    const auto gif_named_png = imports::import_source(source, {});
    ASSERT_FALSE(gif_named_png);
    EXPECT_EQ(gif_named_png.error().message, kImageTypeMessage);
}

TEST(ImageImport, WithoutARecognizerTheImportFailsAsTheEngineWould) {
    imports::ImportSource source;
    source.name = "small.png";
    source.kind = "image";
    source.bytes = fixtures::encode_png(20, 20);
    // With default options and no recognizer handed in, a valid picture fails with the engine's
    // message, the one recognize gives for an empty recognizer.
    const auto answer = imports::import_source(source, {});
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message, kRecognitionFailedMessage);
}

} // namespace
} // namespace quorvello::ocr
