#pragma once

#include "engine/markdown/html_renderer.h"
#include "engine/render/preview.h"

#include <cstddef>
#include <set>
#include <span>
#include <string>

namespace quorvello::render {

/// The preview's rendering rules on top of the dialect's HTML: relative `data-source-line`
/// marks, source-page heading ids, `rel` on links, images only from checked data URLs and
/// equations only from the math map. One renderer serves all blocks of one response; it
/// remembers the heading ids it has rendered. The maps must outlive the renderer.
class PreviewRenderer final : public markdown::HtmlRenderer {
public:
    PreviewRenderer(const ImageMap &images, const MathMap &math);

    /// Marks and renders one top-level block that starts on 0-based line `first_line`,
    /// appending its HTML to `out`. The block's tokens receive the preview's attributes.
    void render_block(std::span<markdown::Token> block, std::size_t first_line, std::string &out);

protected:
    void render_block_token(std::span<const markdown::Token> tokens, std::size_t index,
                            std::string &out) override;
    void render_inline_token(std::span<const markdown::Token> children, std::size_t index,
                             std::string &out) override;

private:
    void mark_block(std::span<markdown::Token> block, std::size_t first_line);
    void mark_heading_id(markdown::Token &heading, const markdown::Token &content);
    void render_image(const markdown::Token &image, std::string &out) const;
    enum class MathPlacement { InlineText, Display };
    void render_math(std::string_view tex, MathPlacement placement, std::string &out) const;

    const ImageMap &m_images;
    const MathMap &m_math;
    /// Every heading id rendered so far in this response.
    std::set<std::string, std::less<>> m_rendered_ids;
};

} // namespace quorvello::render
