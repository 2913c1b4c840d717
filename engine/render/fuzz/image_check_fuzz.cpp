// libFuzzer target for the parts of engine/render that read untrusted bytes without the
// Markdown parser: the image header reader, Base64 decoding, the embedded image check and
// the line outline. Build and run by hand (see README.md in this folder).
#include "engine/render/base64.h"
#include "engine/render/embedded_image.h"
#include "engine/render/image_header.h"
#include "engine/render/outline.h"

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
    (void)quorvello::render::decode_base64(text);
    (void)quorvello::render::outline_from_lines(text);

    // Wrap the bytes as a PNG data URL so the check reaches decoding and header reading.
    for (const std::string_view type : {"png", "jpeg"}) {
        const std::string url = "data:image/" + std::string(type) + ";base64," + std::string(text);
        (void)quorvello::render::check_embedded_image(url);
    }
    return 0;
}
