// libFuzzer target for the preview: arbitrary text through the document budget check and
// the whole preview render (outline, parse, block cutting, preview rules), with an image
// map and a math map so those paths run too. Build and run by hand (README.md).
#include "engine/render/budget.h"
#include "engine/render/fuzz/fuzz_seeds.h"
#include "engine/render/preview.h"
#include "engine/render/tests/image_fixtures.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace quorvello::render;
    std::string text(reinterpret_cast<const char *>(data), size);
    (void)check_document_budget(text);
    PreviewRequest request;
    request.text = std::move(text);
    request.preview = true;
    request.images = {{"a.png", testing::data_url("png", testing::encode_png(2, 2))},
                      {"b.png", "data:image/png;base64,AAAA"}};
    request.math = {{"x", {"<svg>x</svg>", 1, 1}}};
    const PreviewResponse response = render_preview(request);
    if (response.headings.size() > kMaxOutlineHeadings) {
        __builtin_trap();
    }
    return 0;
}

namespace quorvello::render::fuzzing {

std::vector<std::vector<std::uint8_t>> fuzz_seeds() {
    const std::string png = testing::data_url("png", testing::encode_png(3, 3));
    const std::vector<std::string> texts = {
        "# Source page 1\n\nText with [link](https://x.example) and www.example.com.\n",
        "Title\n---\n\n> quote\n> - item $x$ and $$y$$\n>\n> 1. one\n",
        "| a | b |\n|:-|-:|\n| ![i](a.png) | ![j](b.png) |\n",
        "![f](" + png + ")\n\n![g](" + png + " \"t\")\n\nx ![h](" + png + ")\n",
        "```js\ncode\n```\n\n    indented\n\n$$\nx\n$$\n\n<b>html</b>\n",
        "- a\n\n  b\n- [ref]\n\n[ref]: <u> \"t\"\n\n~~s~~ *e* **s** `c`\n",
    };
    std::vector<std::vector<std::uint8_t>> seeds;
    for (const auto &text : texts) {
        seeds.emplace_back(text.begin(), text.end());
    }
    return seeds;
}

} // namespace quorvello::render::fuzzing
