#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

namespace quorvello::pdf {

/// A rectangle in page coordinates: points at scale 1, origin at the top-left corner of the
/// shown page, y growing downwards.
struct Box {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    [[nodiscard]] double right() const { return x + width; }
    [[nodiscard]] double bottom() const { return y + height; }
    [[nodiscard]] double centre_x() const { return x + width / 2; }
    [[nodiscard]] double centre_y() const { return y + height / 2; }
    /// True when every coordinate is a finite number.
    [[nodiscard]] bool finite() const {
        return std::isfinite(x) && std::isfinite(y) && std::isfinite(width) &&
               std::isfinite(height) && std::isfinite(x + width) && std::isfinite(y + height);
    }
};

/// A run of text as a reader sees it: its box (top = baseline − 0.82 × size, height = size),
/// its UTF-8 text, its font size and its font's name.
struct TextBox : Box {
    std::string text;
    double size = 0;
    std::string font;
};

/// What drew a graphic box.
enum class GraphicKind { Path, Image };

/// A stroked (or, when asked for, filled) path's box, or an image's visible box with the pixels
/// of the image that show inside it when the image's size is known.
struct GraphicBox : Box {
    GraphicKind kind = GraphicKind::Path;
    bool filled = false;
    std::optional<double> pixel_width;
    std::optional<double> pixel_height;
    /// The whole box as drawn, before the clip (the page's own edge included) cut it: what a
    /// check for drawings running off the page measures.
    Box drawn;
};

/// The union of two boxes.
[[nodiscard]] inline Box united(const Box &a, const Box &b) {
    const double left = std::min(a.x, b.x);
    const double top = std::min(a.y, b.y);
    return {left, top, std::max(a.right(), b.right()) - left,
            std::max(a.bottom(), b.bottom()) - top};
}

/// True when the centre of `inner` lies within `outer` grown by 1 on every side.
[[nodiscard]] inline bool centre_inside(const Box &inner, const Box &outer) {
    const double cx = inner.centre_x();
    const double cy = inner.centre_y();
    return cx >= outer.x - 1 && cx <= outer.right() + 1 && cy >= outer.y - 1 &&
           cy <= outer.bottom() + 1;
}

} // namespace quorvello::pdf
