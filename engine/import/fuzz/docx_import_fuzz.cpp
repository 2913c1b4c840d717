// libFuzzer target for the DOCX conversion. The input holds the five parts in package order
// (content types, document, relationships, styles, numbering), separated by NUL bytes; a
// missing part stays absent. Beyond what the sanitizers catch, it checks the conversion's
// promises: a failure is one of its sentences, and a success fits the 1 MiB result limit.

#include "engine/import/docx_import.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

using namespace quorvello::imports;

constexpr std::array<std::string_view, 5> kParts{"[Content_Types].xml", "word/document.xml",
                                                 "word/_rels/document.xml.rels", "word/styles.xml",
                                                 "word/numbering.xml"};

void require(bool promise) {
    if (!promise) {
        std::abort();
    }
}

bool known_message(std::string_view message) {
    return message == kDocxDamagedMessage || message == kDocxTooComplexMessage ||
           message == kDocxInvalidSpanMessage || message == kDocxTableTooLargeMessage ||
           message == kDocxResultTooLargeMessage;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char *>(data), size);
    quorvello::zip::PartMap parts;
    for (const std::string_view name : kParts) {
        const std::size_t end = input.find('\0');
        const std::string_view text = input.substr(0, end);
        if (!text.empty()) {
            parts.emplace(std::string(name), std::string(text));
        }
        if (end == std::string_view::npos) {
            break;
        }
        input.remove_prefix(end + 1);
    }
    const auto result = docx_to_markdown(parts);
    if (result) {
        require(result->size() <= 1'048'576);
    } else {
        require(known_message(result.error().message));
    }
    return 0;
}
