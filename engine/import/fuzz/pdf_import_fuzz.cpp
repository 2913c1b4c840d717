// libFuzzer target for the PDF loader and the page layout. Each input is a whole PDF file; up to
// three of its pages are walked and laid out, its outline and links read. Beyond what the
// sanitizers catch, it checks the layout's promises: a failure is one of its sentences, every
// part has finite geometry, and a page never yields more text items than the limit.

#include "engine/import/pdf_layout.h"
#include "engine/pdf/outline_links.h"
#include "engine/pdf/page_material.h"
#include "engine/pdf/pdf_document.h"
#include "engine/pdf/text_lines.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

using namespace quorvello;

void require(bool promise) {
    if (!promise) {
        std::abort();
    }
}

bool known_message(std::string_view message) {
    return message == pdf::kUnreadableMessage || message == pdf::kPasswordMessage ||
           message == pdf::kTooManyTextItemsMessage || message == pdf::kTextTooLargeMessage ||
           message == pdf::kTooManyOperationsMessage || message == imports::kTooManyPathsMessage;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    auto document = pdf::PdfDocument::load(std::vector<std::uint8_t>(data, data + size));
    if (!document) {
        require(known_message(document.error().message));
        return 0;
    }
    pdf::DestinationResolver resolver(*document);
    const auto outline = pdf::read_outline(*document, resolver, 500, nullptr);
    require(outline.has_value() && outline->size() <= 500);
    const pdf::MaterialLimits limits;
    for (int page = 1; page <= std::min(document->page_count(), 3); ++page) {
        (void)pdf::read_page_links(*document, resolver, page, 500);
        auto material =
            pdf::collect_page_material(*document, page, pdf::PathFills::Ignore, limits, nullptr);
        if (!material) {
            require(known_message(material.error().message));
            continue;
        }
        require(material->texts.size() <= limits.text_items);
        (void)pdf::join_items(material->texts);
        imports::PdfPageInput input;
        input.texts = std::move(material->texts);
        input.graphics = std::move(material->graphics);
        input.width = material->page_width;
        input.height = material->page_height;
        input.page = page;
        input.page_count = document->page_count();
        const auto layout = imports::lay_out_pdf_page(std::move(input));
        if (!layout) {
            require(known_message(layout.error().message));
            continue;
        }
        for (const imports::PdfLayoutPart &part : layout->parts) {
            require(part.finite());
        }
    }
    return 0;
}
