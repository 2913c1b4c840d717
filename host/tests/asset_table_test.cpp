/*
 * Tests the asset table's lookup order and MIME detection. The fixture Brotli-compresses each
 * asset into buffers it keeps alive, and maps each path to a span over its packed bytes and its
 * original size; `AssetTable` is built from that map. The tests check an exact hit, the `.html`
 * twin of a bare path, the entry-page fallback, case-sensitive lookup, and that `exact` answers
 * only for an exact path.
 */
#include "host/assets/asset_table.h"
#include "host/assets/mime.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace quorvello::host::assets {
namespace {

class AssetTableTest : public testing::Test {
protected:
    void add(const std::string &path, const std::string &content) {
        // Room for the worst-case compressed size plus some slack; the encoder then rewrites
        // `size` to the number of bytes it actually used.
        std::size_t size = BrotliEncoderMaxCompressedSize(content.size()) + 16;
        // A deque never moves its elements when more are added at the end, so the spans already
        // stored in `m_entries` keep pointing at live buffers.
        std::vector<unsigned char> &packed = m_storage.emplace_back(size);
        // Quality 5, window 22, generic mode. An ASSERT in a void helper returns only from the
        // helper, but it still marks the test as failed.
        ASSERT_TRUE(BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, content.size(),
                                          reinterpret_cast<const uint8_t *>(content.data()), &size,
                                          packed.data()));
        m_entries.emplace(path, AssetTable::Packed{{packed.data(), size}, content.size()});
    }
    AssetTable table() { return AssetTable(m_entries); }

private:
    std::deque<std::vector<unsigned char>> m_storage;
    std::map<std::string, AssetTable::Packed, std::less<>> m_entries;
};

TEST_F(AssetTableTest, ServesExactThenHtmlTwinThenEntryPage) {
    add("/index.html", "<!doctype html>entry");
    add("/about.html", "<p>about</p>");
    add("/assets/main.js", "export {}");
    const AssetTable assets = table();

    const auto exact = assets.serve("/assets/main.js");
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->bytes, "export {}");
    EXPECT_EQ(exact->mime_type, "text/javascript");
    EXPECT_FALSE(exact->is_html);

    const auto twin = assets.serve("/about");
    ASSERT_TRUE(twin);
    EXPECT_EQ(twin->path, "/about.html");
    EXPECT_TRUE(twin->is_html);

    const auto fallback = assets.serve("/no/such/page");
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->path, "/index.html");
    EXPECT_EQ(fallback->bytes, "<!doctype html>entry");
    EXPECT_TRUE(fallback->is_html);
}

TEST_F(AssetTableTest, LookupIsExactAndCaseSensitive) {
    add("/index.html", "entry");
    add("/Data.json", "{}");
    // The lowercase path misses `/Data.json`, so the request falls through to the entry page
    // rather than to a near match.
    EXPECT_EQ(table().serve("/data.json")->path, "/index.html");
}

// A model or another file read by its path must never turn into the entry page.
TEST_F(AssetTableTest, ExactLookupHasNoFallback) {
    add("/index.html", "entry");
    add("/about.html", "about");
    add("/ocr/eng.traineddata", "model bytes");
    const AssetTable assets = table();
    EXPECT_EQ(assets.exact("/ocr/eng.traineddata"), "model bytes");
    EXPECT_EQ(assets.exact("/ocr/chi_sim.traineddata"), std::nullopt);
    EXPECT_EQ(assets.exact("/about"), std::nullopt);
    EXPECT_EQ(assets.exact("/OCR/eng.traineddata"), std::nullopt);
}

// Each case pairs content with a path whose extension disagrees or is missing, so the expected
// type shows whether the bytes or the extension decided it. An uppercase `.CSS` still matches, a
// dot in a folder name is not an extension, and a name with no extension gives the generic type.
TEST(Mime, ContentFirstThenExtension) {
    struct Case {
        const char *path;
        std::string content;
        const char *expected;
    };
    const Case cases[] = {
        {"/ocr/core.bin", std::string("\0asm\1\0\0\0", 8), "application/wasm"},
        {"/x.txt", "\x89PNG\r\n\x1a\nrest", "image/png"},
        {"/photo", "\xff\xd8\xff\xe0", "image/jpeg"},
        {"/pic", std::string("RIFF\0\0\0\0WEBPVP8 ", 16), "image/webp"},
        {"/fonts/a.ttf", std::string("\0\1\0\0", 4), "font/ttf"},
        {"/ocr/eng.traineddata.gz", "\x1f\x8b\x08", "application/gzip"},
        {"/index.html", "<!doctype html>", "text/html"},
        {"/assets/style.CSS", "body{}", "text/css"},
        {"/assets/main.js", "export{}", "text/javascript"},
        {"/data.json", "{}", "application/json"},
        {"/favicon.svg", "<svg/>", "image/svg+xml"},
        {"/notices/LICENSE", "MIT", "application/octet-stream"},
        {"/dir.v2/file", "x", "application/octet-stream"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(mime_type_for(c.path, c.content), c.expected) << c.path;
    }
}

} // namespace
} // namespace quorvello::host::assets
