#include "engine/render/preview.h"

#include "engine/jobs/result.h"
#include "engine/markdown/html_renderer.h"
#include "engine/markdown/parser.h"
#include "engine/render/budget.h"
#include "engine/render/preview_renderer.h"
#include "engine/text/utf16.h"

#include <span>

namespace quorvello::render {
namespace {

using markdown::Token;
using markdown::TokenKind;

/// Cuts the block tokens where the running nesting sum returns to zero.
std::vector<std::span<Token>> top_level_blocks(std::span<Token> tokens) {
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

/// The typesetter's equations when it runs and answers; nothing means "use the request's".
std::optional<MathMap> typeset_equations(const PreviewRequest &request,
                                         const PreviewOptions &options,
                                         std::span<const Token> tokens) {
    if (!options.typeset_equations || request.text.find('$') == std::string::npos) {
        return std::nullopt;
    }
    try {
        return options.typeset_equations(tokens);
    } catch (...) {
        // A failing typesetter never fails the render; the equations show as needing review.
        return std::nullopt;
    }
}

std::vector<PreviewBlock> render_blocks(markdown::Document &document, const ImageMap &images,
                                        const MathMap &math) {
    PreviewRenderer renderer(images, math);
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

PreviewResponse render_preview(const PreviewRequest &request) {
    // Without hooks nothing can fail.
    return *render_preview(request, PreviewOptions{});
}

std::expected<PreviewResponse, Error> render_preview(const PreviewRequest &request,
                                                     const PreviewOptions &options) {
    PreviewResponse response;
    response.revision = request.revision;
    response.headings = outline_from_lines(request.text);
    response.characters = text::utf16_length(request.text);
    if (!request.preview || !check_document_budget(request.text)) {
        return response;
    }
    // One parse serves the image sources, the equations and the blocks.
    markdown::Document document = markdown::parse(request.text, markdown::Options::preview());
    const std::span<const Token> tokens(document.tokens());
    std::optional<ImageMap> images;
    if (options.resolve_images && request.text.find("![") != std::string::npos) {
        auto resolved = TRY(options.resolve_images(tokens));
        images = std::move(resolved);
    }
    const std::optional<MathMap> typeset = typeset_equations(request, options, tokens);
    response.blocks = render_blocks(document, images ? *images : request.images,
                                    typeset ? *typeset : request.math);
    return response;
}

} // namespace quorvello::render
