/*
 * Exercises the writer-image pipeline stage by stage: percent_decode, collecting relative image
 * sources, building the source-to-data-URL map from reader answers, resolving through fake
 * readers, and rewriting images in place. Parameterized tables pair each input with its exact
 * expected output, and the PrintTo overloads give table rows readable names in failure output.
 * Picture bytes come from the fixture encoders, so the data-URL tests see real PNG and JPEG
 * buffers.
 */
#include "engine/render/tests/image_fixtures.h"
#include "engine/render/writer_images.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvello::render {
namespace {

using testing::Bytes;

// Copies the fixture encoders' byte buffers into std::string, the form a WriterImageAnswer
// carries.
std::string as_string(const Bytes &bytes) {
    return std::string(bytes.begin(), bytes.end());
}

std::string png_bytes() {
    return as_string(testing::encode_png(4, 3));
}

std::string jpeg_bytes() {
    return as_string(testing::encode_jpeg(4, 3));
}

/// A real PNG padded after its end to exactly `size` bytes.
std::string png_of_size(std::size_t size) {
    // The padding keeps the PNG's first byte, so the buffer is still typed PNG while its size
    // lands exactly on either side of kMaxWriterImageBytes.
    std::string bytes = png_bytes();
    bytes.resize(size, '\0');
    return bytes;
}

// ---- Percent-decoding ----

struct DecodeCase {
    const char *input;
    // nullopt means the whole input must fail to decode, not be passed through.
    std::optional<std::string> expected;
};

class PercentDecodes : public ::testing::TestWithParam<DecodeCase> {};

// Streams the input after the comparison so a failing row names itself.
TEST_P(PercentDecodes, LikeDecodeUriComponent) {
    EXPECT_EQ(percent_decode(GetParam().input), GetParam().expected) << GetParam().input;
}

// Raw bytes above 127 pass through untouched because only '%' starts an escape. Rejected rows
// cover an escape cut short at the end, non-hex digits, a lead byte without enough escaped
// followers, a lone continuation byte, and sequences the UTF-8 length check refuses (labelled
// overlong, surrogate and beyond).
INSTANTIATE_TEST_SUITE_P(
    Table, PercentDecodes,
    ::testing::Values(
        DecodeCase{"plain.png", "plain.png"}, DecodeCase{"my%20pic.png", "my pic.png"},
        DecodeCase{"100%25.png", "100%.png"}, DecodeCase{"a%2fb%2F.png", "a/b/.png"},
        DecodeCase{"caf%C3%A9.png", "caf\xC3\xA9.png"},
        DecodeCase{"%F0%9F%98%80", "\xF0\x9F\x98\x80"}, DecodeCase{"raw\xC3\xA9", "raw\xC3\xA9"},
        DecodeCase{"bad%2", std::nullopt}, DecodeCase{"bad%zz.png", std::nullopt},
        DecodeCase{"half%C3.png", std::nullopt}, DecodeCase{"lone%A9", std::nullopt},
        DecodeCase{"overlong%C0%AF", std::nullopt}, DecodeCase{"surrogate%ED%A0%80", std::nullopt},
        DecodeCase{"beyond%F4%90%80%80", std::nullopt}));

// ---- Collecting sources ----

struct CollectCase {
    // Row label for output only; it is never compared.
    const char *name;
    std::string text;
    std::vector<WriterImageSource> expected;
};

// Found by gtest through argument-dependent lookup, so a failing row prints its name instead of
// its whole text and source list.
void PrintTo(const CollectCase &row, std::ostream *out) {
    *out << row.name;
}

class CollectsSources : public ::testing::TestWithParam<CollectCase> {};

// Compares the full ordered vector, so order, spelling and duplicates all matter.
TEST_P(CollectsSources, AsTheParserReportsThem) {
    EXPECT_EQ(collect_writer_image_sources(GetParam().text), GetParam().expected);
}

// Seventeen images, each in its own paragraph with a distinct source, one more than
// kMaxWriterImageSources.
std::string seventeen_images() {
    std::string text;
    for (int i = 1; i <= 17; ++i) {
        text += "![" + std::to_string(i) + "](img" + std::to_string(i) + ".png)\n\n";
    }
    return text;
}

// written and decoded are equal because the names hold no escapes, and img17.png is absent.
std::vector<WriterImageSource> first_sixteen() {
    std::vector<WriterImageSource> sources;
    for (int i = 1; i <= 16; ++i) {
        const std::string name = "img" + std::to_string(i) + ".png";
        sources.push_back({name, name});
    }
    return sources;
}

// https:, data: and C: all read as a scheme (letters then a colon), /abs.png starts with a slash
// and () is empty. The parser reports the angle-bracket form with its space as %20, while decoded
// holds the space. Reference images take the definition's source; inline code and indented code
// yield no image tokens.
INSTANTIATE_TEST_SUITE_P(
    Table, CollectsSources,
    ::testing::Values(
        CollectCase{"no_image_marker", "[link](a.png) and text", {}},
        CollectCase{"relative_in_order",
                    "# T\n\n![a](img/a.png) and ![b](./b.png)\n\n- ![c](c.jpg)\n",
                    {{"img/a.png", "img/a.png"}, {"./b.png", "./b.png"}, {"c.jpg", "c.jpg"}}},
        CollectCase{"schemes_root_and_empty_dropped",
                    "![a](https://example.com/a.png) ![b](/abs.png) ![c]() "
                    "![d](data:image/png;base64,AAAA) ![e](C:/x.png) ![f](ok.png)",
                    {{"ok.png", "ok.png"}}},
        CollectCase{"distinct_only",
                    "![a](x.png) ![b](x.png) ![c](y.png)",
                    {{"x.png", "x.png"}, {"y.png", "y.png"}}},
        CollectCase{"percent_decoded",
                    "![a](my%20pic.png) ![b](<my pic2.png>)",
                    {{"my%20pic.png", "my pic.png"}, {"my%20pic2.png", "my pic2.png"}}},
        CollectCase{
            "undecodable_kept_as_written", "![a](half%C3.png)", {{"half%C3.png", "half%C3.png"}}},
        CollectCase{"reference_image", "![a][r]\n\n[r]: ref.png\n", {{"ref.png", "ref.png"}}},
        CollectCase{"code_is_not_an_image", "`![a](x.png)`\n\n    ![b](y.png)\n", {}},
        CollectCase{"table_cell", "| a |\n|---|\n| ![t](t.png) |\n", {{"t.png", "t.png"}}},
        CollectCase{"seventeenth_not_asked", seventeen_images(), first_sixteen()}));

// ---- The resolution map ----

TEST(WriterImageMap, TypesByFirstByteAndChecksEachPicture) {
    // Each source is named like one answer's source, so every answer has exactly one key to land
    // on.
    const std::vector<WriterImageSource> sources{{"a.png", "a.png"},      {"b.jpg", "b.jpg"},
                                                 {"c.gif", "c.gif"},      {"d.png", "d.png"},
                                                 {"big.png", "big.png"},  {"edge.png", "edge.png"},
                                                 {"none.png", "none.png"}};
    const std::vector<WriterImageAnswer> answers{
        {"a.png", png_bytes()},
        {"b.jpg", jpeg_bytes()},
        {"c.gif", std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14)},
        {"d.png", std::string("\x89PNG broken")},
        {"big.png", png_of_size(750'001)},
        {"edge.png", png_of_size(750'000)},
        {"none.png", std::nullopt}};
    const ImageMap images = writer_image_map(sources, answers);
    ASSERT_TRUE(images.contains("a.png"));
    EXPECT_TRUE(images.at("a.png").starts_with("data:image/png;base64,iVBORw0KGgo"));
    ASSERT_TRUE(images.contains("b.jpg"));
    EXPECT_TRUE(images.at("b.jpg").starts_with("data:image/jpeg;base64,/9j/"));
    EXPECT_FALSE(images.contains("c.gif")) << "a GIF is typed JPEG and fails the check";
    // Starts with the PNG first byte, so it is typed PNG, but the embedded image check rejects the
    // rest.
    EXPECT_FALSE(images.contains("d.png"));
    // 750,001 bytes exceeds kMaxWriterImageBytes, so data_url returns before encoding.
    EXPECT_FALSE(images.contains("big.png"));
    // Exactly 750,000 bytes passes because the size test is strictly greater-than.
    EXPECT_TRUE(images.contains("edge.png"));
    EXPECT_FALSE(images.contains("none.png"));
    // Only a.png, b.jpg and edge.png survive.
    EXPECT_EQ(images.size(), 3u);
}

TEST(ResolveWriterImages, AsksDecodedSourcesAndMapsEverySpelling) {
    std::vector<std::string> asked;
    // Records the request and answers every source, with bytes only for "my pic.png".
    const auto reader = [&](const std::vector<std::string> &sources)
        -> std::expected<std::vector<WriterImageAnswer>, Error> {
        asked = sources;
        std::vector<WriterImageAnswer> answers;
        for (const std::string &source : sources) {
            answers.emplace_back(source, source == "my pic.png"
                                             ? std::optional<std::string>(png_bytes())
                                             : std::nullopt);
        }
        return answers;
    };
    // Two written spellings that both decode to "my pic.png", plus one the reader cannot supply.
    const auto images =
        resolve_writer_images("![a](my%20pic.png) ![b](my%20pic%2Epng) ![c](other.png)", reader);
    ASSERT_TRUE(images.has_value());
    // Sources are distinct by written spelling, so the same decoded name is asked twice, in
    // document order.
    EXPECT_EQ(asked, (std::vector<std::string>{"my pic.png", "my pic.png", "other.png"}));
    // The single answer with bytes maps both written spellings; other.png stays out.
    EXPECT_EQ(images->size(), 2u);
    EXPECT_TRUE(images->contains("my%20pic.png"));
    EXPECT_TRUE(images->contains("my%20pic%2Epng"));
}

TEST(ResolveWriterImages, AsksOnlyTheFirstSixteen) {
    std::size_t asked = 0;
    const auto reader = [&](const std::vector<std::string> &sources)
        -> std::expected<std::vector<WriterImageAnswer>, Error> {
        asked = sources.size();
        return std::vector<WriterImageAnswer>{};
    };
    ASSERT_TRUE(resolve_writer_images(seventeen_images(), reader).has_value());
    // Collection stops at kMaxWriterImageSources, so img17.png is never asked.
    EXPECT_EQ(asked, 16u);
}

TEST(ResolveWriterImages, NeverAsksWithoutRelativeImages) {
    bool called = false;
    const auto reader = [&](const std::vector<std::string> &)
        -> std::expected<std::vector<WriterImageAnswer>, Error> {
        called = true;
        return std::vector<WriterImageAnswer>{};
    };
    // The first two texts hold no "![" at all; a scheme source and a root source are dropped,
    // leaving nothing to ask.
    for (const char *text : {"", "plain text", "![w](https://example.com/x.png)", "![r](/x.png)"}) {
        const auto images = resolve_writer_images(text, reader);
        ASSERT_TRUE(images.has_value());
        EXPECT_TRUE(images->empty());
    }
    EXPECT_FALSE(called);
}

TEST(ResolveWriterImages, PassesTheReadersFailureOn) {
    const auto reader = [](const std::vector<std::string> &)
        -> std::expected<std::vector<WriterImageAnswer>, Error> {
        // The reader's failure must reach the caller unchanged, with no partial map.
        return std::unexpected(Error{"The document is busy."});
    };
    const auto images = resolve_writer_images("![a](a.png)", reader);
    ASSERT_FALSE(images.has_value());
    EXPECT_EQ(images.error().message, "The document is busy.");
}

// ---- Inlining ----

const ImageMap kMap{
    {"a.png", "data:A"}, {"b.png", "data:B"}, {"my%20pic.png", "data:P"}, {"ref.png", "data:R"}};

struct InlineCase {
    const char *name;
    std::string text;
    std::string expected;
};

void PrintTo(const InlineCase &row, std::ostream *out) {
    *out << row.name;
}

class InlinesImages : public ::testing::TestWithParam<InlineCase> {};

TEST_P(InlinesImages, RewritesResolvedImagesInPlace) {
    // kMap keys are written sources, the form writer_image_map produces.
    EXPECT_EQ(inline_writer_images(GetParam().text, kMap), GetParam().expected);
}

// A single-quoted title comes back double-quoted with inner quotes as &quot;, and a reference
// image becomes the inline form while its definition stays. Images in a blockquote, or in a cell
// whose run holds an escaped pipe, are not found verbatim in their lines and stay as written; of
// two identical cells on one line only the first is rewritten.
INSTANTIATE_TEST_SUITE_P(
    Table, InlinesImages,
    ::testing::Values(
        InlineCase{"plain", "Intro ![chart](a.png) end\n", "Intro ![chart](data:A) end\n"},
        InlineCase{"several_from_the_end", "# H ![x](b.png)\n\n![a](a.png) and ![b](b.png)\n",
                   "# H ![x](data:B)\n\n![a](data:A) and ![b](data:B)\n"},
        InlineCase{"unresolved_left", "![a](a.png) ![c](c.png)\n", "![a](data:A) ![c](c.png)\n"},
        InlineCase{"title_quoted", "![a](a.png 'say \"hi\"')\n",
                   "![a](data:A \"say &quot;hi&quot;\")\n"},
        InlineCase{"label_escaped", "![x\\]y \\ z](a.png)\n", "![x\\\\\\]y \\\\ z](data:A)\n"},
        InlineCase{"percent_spelling", "![p](my%20pic.png) ![q](<my pic.png>)\n",
                   "![p](data:P) ![q](data:P)\n"},
        InlineCase{"reference_form", "![r][x]\n\n[x]: ref.png\n", "![r](data:R)\n\n[x]: ref.png\n"},
        InlineCase{"escaped_and_code_skipped", "\\![a](a.png) `![a](a.png)` ![a](a.png)\n",
                   "\\![a](a.png) `![a](a.png)` ![a](data:A)\n"},
        InlineCase{"second_line_of_paragraph", "text\nmore ![a](a.png)\n",
                   "text\nmore ![a](data:A)\n"},
        InlineCase{"table_cell_found", "| x | y |\n|---|---|\n| ![a](a.png) | b |\n",
                   "| x | y |\n|---|---|\n| ![a](data:A) | b |\n"},
        InlineCase{"table_cell_run_not_found", "| x |\n|---|\n| ![a](a.png) \\| b |\n",
                   "| x |\n|---|\n| ![a](a.png) \\| b |\n"},
        InlineCase{"quote_lines_not_found", "> ![a](a.png)\n> ![b](b.png)\n",
                   "> ![a](a.png)\n> ![b](b.png)\n"},
        InlineCase{"identical_cells_rewritten_once", "| ![a](a.png) | ![a](a.png) |\n|---|---|\n",
                   "| ![a](data:A) | ![a](a.png) |\n|---|---|\n"},
        InlineCase{"no_images", "plain text\n", "plain text\n"}));

TEST(InlineWriterImages, EmptyMapKeepsText) {
    // An empty map returns the text unchanged without parsing it.
    EXPECT_EQ(inline_writer_images("![a](a.png)", {}), "![a](a.png)");
}

} // namespace
} // namespace quorvello::render
