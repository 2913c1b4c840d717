/*
 * Checks how image files are read for two uses. Sources relative to a document folder must stay
 * inside it, be PNG or JPEG, fit 750 kB each and fit a running total together. Files picked by the
 * user may also be WebP and may be larger. The RelativeImages fixture builds one document folder
 * with images, size-edge PNGs, a sibling file outside and symlinks pointing in and out.
 * ResolvesOneSource and ReadsImageFiles each run a table of cases over that fixture.
 */
#include "host/images/image_file.h"
#include "host/images/relative_images.h"
#include "platform/tests/temp_folder.h"

#include "engine/render/tests/image_fixtures.h"

#include <gtest/gtest.h>

namespace quorvello::host::images {
namespace {

namespace fs = std::filesystem;

// Builds a real 3×2 PNG and, when size is given, pads it with zero bytes to that length. The
// padded file keeps its valid PNG start, so only its length decides whether a size limit refuses
// it.
std::string png(std::size_t size = 0) {
    const auto encoded = render::testing::encode_png(3, 2);
    std::string bytes(encoded.begin(), encoded.end());
    if (size > 0) {
        bytes.resize(size, '\0');
    }
    return bytes;
}

std::string jpeg() {
    const auto encoded = render::testing::encode_jpeg(3, 2);
    return {encoded.begin(), encoded.end()};
}

std::string webp() {
    const auto encoded = render::testing::encode_webp_lossy(3, 2);
    return {encoded.begin(), encoded.end()};
}

// A 14-byte file starting with a GIF signature; both readers refuse it by content, whatever it is
// named.
const std::string kGif("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14);

/// The document folder every case reads from, with its neighbours outside.
class RelativeImages : public ::testing::Test {
protected:
    RelativeImages() {
        m_folder.write("doc/notes.md", "# Notes\n");
        m_folder.write("doc/a.png", png());
        m_folder.write("doc/img/b.jpg", jpeg());
        m_folder.write("doc/img/c.gif", kGif);
        m_folder.write("doc/img/d.webp", webp());
        // 750,001 and 750,000 bytes sit either side of the per-image limit for relative sources:
        // edge.png is answered, big.png refused.
        m_folder.write("doc/big.png", png(750'001));
        m_folder.write("doc/edge.png", png(750'000));
        m_folder.write("doc/my pic.png", png());
        m_folder.write("outside.png", png());
        fs::create_directories(m_folder.path() / "doc/sub");
        // link-out and abs-out lead outside the document folder (one relative, one absolute), and
        // up points at its parent. link-in and pictures stay inside. The table expects the inside
        // links followed and the outside ones refused.
        fs::create_symlink("../outside.png", m_folder.path() / "doc/link-out.png");
        fs::create_symlink(m_folder.path() / "outside.png", m_folder.path() / "doc/abs-out.png");
        fs::create_symlink("a.png", m_folder.path() / "doc/link-in.png");
        fs::create_symlink("..", m_folder.path() / "doc/up");
        fs::create_symlink("img", m_folder.path() / "doc/pictures");
    }

    [[nodiscard]] fs::path folder() const { return m_folder.path() / "doc"; }
    [[nodiscard]] fs::path document() const { return folder() / "notes.md"; }

    platform::testing::TempFolder m_folder;
};

struct SourceCase {
    const char *source;
    const char *file; // the file whose bytes come back, or null
};

// Lets gtest name each row by its source string in failure messages.
void PrintTo(const SourceCase &row, std::ostream *out) {
    *out << '"' << row.source << '"';
}

class ResolvesOneSource : public RelativeImages,
                          public ::testing::WithParamInterface<SourceCase> {};

TEST_P(ResolvesOneSource, InsideTheDocumentFolderOnly) {
    const auto bytes = read_relative_image(folder(), GetParam().source);
    // A null file means the reader must give nothing back for this source.
    if (GetParam().file == nullptr) {
        EXPECT_FALSE(bytes.has_value());
        return;
    }
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, platform::testing::read_bytes(folder() / GetParam().file));
}

// Accepted rows show that leading ./, doubled slashes and . components are tolerated, and that
// symlinks are followed while they stay inside. Refused rows show that any .. component is refused
// even when the path ends inside (img/../a.png). Also refused: drive-letter forms, # and ?
// suffixes, backslashes, GIF and WebP, oversized files, folders, missing files, the empty and .
// sources, and non-images.
INSTANTIATE_TEST_SUITE_P(
    Table, ResolvesOneSource,
    ::testing::Values(SourceCase{"a.png", "a.png"}, SourceCase{"./a.png", "a.png"},
                      SourceCase{"img/b.jpg", "img/b.jpg"}, SourceCase{"./img/b.jpg", "img/b.jpg"},
                      SourceCase{"img//b.jpg", "img/b.jpg"}, SourceCase{"img/./b.jpg", "img/b.jpg"},
                      SourceCase{"my pic.png", "my pic.png"}, SourceCase{"edge.png", "edge.png"},
                      SourceCase{"link-in.png", "a.png"}, SourceCase{"pictures/b.jpg", "img/b.jpg"},
                      SourceCase{"../outside.png", nullptr}, SourceCase{"img/../a.png", nullptr},
                      SourceCase{"..", nullptr}, SourceCase{"C:/doc/a.png", nullptr},
                      SourceCase{"C:a.png", nullptr}, SourceCase{"a.png#x", nullptr},
                      SourceCase{"a.png?x=1", nullptr}, SourceCase{"img\\b.jpg", nullptr},
                      SourceCase{"link-out.png", nullptr}, SourceCase{"abs-out.png", nullptr},
                      SourceCase{"up/outside.png", nullptr}, SourceCase{"img/c.gif", nullptr},
                      SourceCase{"img/d.webp", nullptr}, SourceCase{"big.png", nullptr},
                      SourceCase{"sub", nullptr}, SourceCase{"missing.png", nullptr},
                      SourceCase{"", nullptr}, SourceCase{".", nullptr},
                      SourceCase{"notes.md", nullptr}));

TEST_F(RelativeImages, AbsoluteSourceIsRefusedEvenInsideTheFolder) {
    // Only relative spellings are accepted; the absolute path of a.png inside the folder is still
    // refused.
    EXPECT_FALSE(read_relative_image(folder(), (folder() / "a.png").string()).has_value());
}

TEST_F(RelativeImages, SourceLongerThan1024BytesIsRefused) {
    const std::string name(1'025, 'a');
    EXPECT_FALSE(read_relative_image(folder(), name).has_value());
    // Seven bytes with a NUL after a.png are refused, so the source is not cut at the NUL and read
    // as a.png.
    EXPECT_FALSE(read_relative_image(folder(), std::string("a.png\0x", 7)).has_value());
}

// Six 700,000-byte files: the first five total 3,500,000; the sixth would bring the total to
// 4,200,000 and is refused.
TEST_F(RelativeImages, RunningTotalStopsAtFourMillionBytes) {
    std::vector<std::string> sources;
    for (int i = 1; i <= 6; ++i) {
        const std::string name = "big" + std::to_string(i) + ".png";
        m_folder.write("doc/" + name, png(700'000));
        sources.push_back(name);
    }
    // a.png would fit on its own, yet it is refused after the sixth, so no source after the limit
    // is reached gets bytes.
    sources.push_back("a.png");
    const auto answers = read_relative_images(document(), sources);
    ASSERT_EQ(answers.size(), 7u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(answers[i].first, sources[i]);
        ASSERT_TRUE(answers[i].second.has_value()) << i;
        EXPECT_EQ(answers[i].second->size(), 700'000u);
    }
    EXPECT_FALSE(answers[5].second.has_value()) << "3,500,000 + 700,000 passes the limit";
    EXPECT_FALSE(answers[6].second.has_value()) << "the total only grows";
}

TEST_F(RelativeImages, RefusedSourcesDoNotCountTowardsTheTotal) {
    // big.png fails the per-image limit and ../outside.png leaves the folder, and neither adds to
    // the total. Both a.png reads succeed, so a repeated source is read again rather than merged.
    const auto answers =
        read_relative_images(document(), {"big.png", "../outside.png", "a.png", "a.png"});
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_FALSE(answers[0].second);
    EXPECT_FALSE(answers[1].second);
    EXPECT_TRUE(answers[2].second);
    EXPECT_TRUE(answers[3].second) << "the same source twice gets two answers";
}

TEST_F(RelativeImages, UntitledDraftGetsNothingForEverySource) {
    // A document without a path has no folder to resolve against. Each source still gets its own
    // empty answer, in order.
    const auto answers = read_relative_images(std::nullopt, {"a.png", "img/b.jpg"});
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0], (ImageAnswer{"a.png", std::nullopt}));
    EXPECT_EQ(answers[1], (ImageAnswer{"img/b.jpg", std::nullopt}));
}

// ---- Image reading ----

struct ReadCase {
    const char *name;
    const char *file;
    // Picked accepts WebP and the larger picked size; Relative takes only PNG and JPEG up to 750
    // kB.
    ImageUse use;
    const char *error; // null when the read succeeds
};

void PrintTo(const ReadCase &row, std::ostream *out) {
    *out << row.name;
}

// Adds files at the temporary folder's root, outside doc, for the size and content edges of
// read_image_file.
class ReadsImageFiles : public RelativeImages, public ::testing::WithParamInterface<ReadCase> {
protected:
    ReadsImageFiles() {
        m_folder.write("huge.png", png(25'000'000));
        // Exactly kMaxPickedImageBytes is accepted and one byte more refused, so the limit is
        // inclusive.
        m_folder.write("max.png", png(kMaxPickedImageBytes));
        m_folder.write("over.png", png(kMaxPickedImageBytes + 1));
        m_folder.write("gif-named.png", kGif);
        // An empty file has no signature to recognise, so it is refused as the wrong type rather
        // than for size.
        m_folder.write("empty.png", "");
    }
};

TEST_P(ReadsImageFiles, WithTheUsesLimits) {
    const auto bytes = read_image_file(m_folder.path() / GetParam().file, GetParam().use);
    if (GetParam().error == nullptr) {
        EXPECT_TRUE(bytes.has_value()) << bytes.error();
    } else {
        ASSERT_FALSE(bytes.has_value());
        EXPECT_EQ(bytes.error(), GetParam().error);
    }
}

constexpr const char *kWrongType = "Choose a PNG, JPEG or WebP image.";

// The same WebP is accepted when picked but refused as a relative source, and a GIF named .png is
// refused by content. A directory and a symlink both get "Choose an image file." — unlike
// read_relative_image, which follows link-in.png.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadsImageFiles,
    ::testing::Values(
        ReadCase{"png", "doc/a.png", ImageUse::Picked, nullptr},
        ReadCase{"jpeg", "doc/img/b.jpg", ImageUse::Relative, nullptr},
        ReadCase{"webp_picked", "doc/img/d.webp", ImageUse::Picked, nullptr},
        ReadCase{"webp_relative", "doc/img/d.webp", ImageUse::Relative, kWrongType},
        ReadCase{"picked_max", "max.png", ImageUse::Picked, nullptr},
        ReadCase{"picked_over", "over.png", ImageUse::Picked,
                 "Choose an image smaller than 20 MiB."},
        ReadCase{"picked_25_mb", "huge.png", ImageUse::Picked,
                 "Choose an image smaller than 20 MiB."},
        ReadCase{"relative_over", "doc/big.png", ImageUse::Relative,
                 "Relative images must be smaller than 750 kB. Insert the image to optimize it."},
        ReadCase{"gif_named_png", "gif-named.png", ImageUse::Picked, kWrongType},
        ReadCase{"empty", "empty.png", ImageUse::Picked, kWrongType},
        ReadCase{"directory", "doc/sub", ImageUse::Picked, "Choose an image file."},
        ReadCase{"symbolic_link", "doc/link-in.png", ImageUse::Picked, "Choose an image file."},
        ReadCase{"missing", "doc/missing.png", ImageUse::Picked,
                 "The image could not be opened."}));

} // namespace
} // namespace quorvello::host::images
