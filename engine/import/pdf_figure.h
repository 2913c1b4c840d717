#pragma once

#include "engine/import/pdf_layout.h"
#include "engine/jobs/error.h"
#include "engine/ocr/image_reduction.h"

#include <expected>
#include <optional>
#include <string>

namespace quorvello::imports {

/// A pixel rectangle inside a rendered page.
struct PixelRect {
    std::uint32_t left = 0;
    std::uint32_t top = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

/// The pixels of `figure` (with a margin of 2 points) in a bitmap of `bitmap_width` ×
/// `bitmap_height` rendered at `scale`. Where the margin runs off the bitmap the rectangle is
/// cut there on every side, so it never reaches past the figure's own far edges; nothing when
/// less than one pixel remains either way (the figure lies outside the page).
[[nodiscard]] std::optional<PixelRect> figure_pixels(const pdf::Box &figure, double scale,
                                                     std::uint32_t bitmap_width,
                                                     std::uint32_t bitmap_height);

/// The "PDF figure {s}x" title of a figure kept at `scale`: three decimals with a dot, whatever
/// the locale.
[[nodiscard]] std::string figure_title(double scale);

/// The figure cut from `page` (rendered at `scale`) as a Markdown image "![Figure from source
/// page N](data URL "PDF figure {s}x")": reduced to the picture's own resolution when that is
/// below 0.95 × `scale`, PNG, or JPEG at quality 76 when the PNG's data URL is over 24,000
/// characters and the JPEG's is shorter than 0.9 × it. Nothing when the figure lies outside the
/// bitmap; "Image could not be generated." when encoding fails.
[[nodiscard]] std::expected<std::optional<std::string>, jobs::Error>
crop_figure(const ocr::RgbImage &page, const PdfLayoutPart &figure, double scale, int page_number);

} // namespace quorvello::imports
