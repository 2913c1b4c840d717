#include "engine/render/preview.h"

#include "engine/markdown/html_renderer.h"
#include "engine/markdown/parser.h"
#include "engine/render/budget.h"
#include "engine/render/preview_renderer.h"

#include <span>

namespace quorvello::render {
namespace {

using markdown::Token;
using markdown::TokenKind;

/// Cuts the block tokens where the running nesting sum returns to zero.
std::vector<std::span<Token>> top_level_blocks(std::vector<Token> &tokens) {
    std::vector<std::span<Token>> blocks;
    std::size_t start = 0;
    int depth = 0;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        depth += tokens[i].nesting;
        if (depth <= 0) {
            blocks.emplace_back(tokens.data() + start, i + 1 - start);
            start = i + 1;
            depth = 0;
        }
    }
    if (start < tokens.size()) {
        // Unbalanced tail: still shown, as one last block.
        blocks.emplace_back(tokens.data() + start, tokens.size() - start);
    }
    return blocks;
}

std::vector<PreviewBlock> render_blocks(const PreviewRequest &request) {
    markdown::Document document = markdown::parse(request.text, markdown::Options::preview());
    PreviewRenderer renderer(request.images, request.math);
    std::vector<PreviewBlock> blocks;
    for (const std::span<Token> block : top_level_blocks(document.tokens())) {
        PreviewBlock rendered;
        rendered.line = block.front().lines ? block.front().lines->begin : 0;
        renderer.render_block(block, rendered.line, rendered.html);
        blocks.push_back(std::move(rendered));
    }
    return blocks;
}

} // namespace

std::size_t utf16_length(std::string_view text) {
    std::size_t units = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Continuation bytes add nothing; a four-byte lead stands for a surrogate pair.
        if ((byte & 0xC0) != 0x80) {
            units += byte >= 0xF0 ? 2 : 1;
        }
    }
    return units;
}

PreviewResponse render_preview(const PreviewRequest &request) {
    PreviewResponse response;
    response.revision = request.revision;
    response.headings = outline_from_lines(request.text);
    response.characters = utf16_length(request.text);
    if (request.preview && check_document_budget(request.text)) {
        response.blocks = render_blocks(request);
    }
    return response;
}

} // namespace quorvello::render
