// libFuzzer target for the parts of engine/render that read untrusted bytes without the
// Markdown parser: the image header reader, Base64 decoding, the embedded image check and
// the line outline. Build and run by hand (see README.md in this folder).
#include "engine/render/embedded_image.h"
#include "engine/render/fuzz/fuzz_seeds.h"
#include "engine/render/image_header.h"
#include "engine/render/outline.h"
#include "engine/render/tests/image_fixtures.h"
#include "engine/text/base64.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const std::string_view text(reinterpret_cast<const char *>(data), size);

    if (const auto header = quorvello::render::read_image_header(bytes)) {
        // Sizes come straight from the header; touching them checks they were read in bounds.
        volatile std::uint64_t pixels = std::uint64_t{header->width} * header->height;
        (void)pixels;
    }
    (void)quorvello::text::decode_base64(text, quorvello::text::Base64Ending::Forgiving);
    (void)quorvello::render::outline_from_lines(text);

    // Wrap the bytes as a PNG data URL so the check reaches decoding and header reading.
    for (const std::string_view type : {"png", "jpeg"}) {
        const std::string url = "data:image/" + std::string(type) + ";base64," + std::string(text);
        (void)quorvello::render::check_embedded_image(url);
    }
    return 0;
}

namespace quorvello::render::fuzzing {

std::vector<std::vector<std::uint8_t>> fuzz_seeds() {
    using namespace quorvello::render::testing;
    std::vector<Bytes> seeds = {encode_png(5, 3),           encode_jpeg(9, 4),
                                encode_webp_lossy(6, 6),    encode_webp_lossless(3, 7),
                                encode_webp_extended(4, 4), encode_bmp(2, -2)};
    // Their Base64 text too, so the data URL path reaches decoding and header reading.
    for (std::size_t i = 0, n = seeds.size(); i < n; ++i) {
        const std::string base64 = to_base64(seeds[i]);
        seeds.emplace_back(base64.begin(), base64.end());
    }
    return seeds;
}

} // namespace quorvello::render::fuzzing
