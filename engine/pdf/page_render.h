#pragma once

#include "engine/jobs/error.h"
#include "engine/jobs/job_context.h"
#include "engine/ocr/image_reduction.h"
#include "engine/pdf/pdf_document.h"

#include <expected>
#include <string_view>

namespace quorvello::pdf {

inline constexpr std::string_view kImageNotGeneratedMessage = "Image could not be generated.";
/// The most pixels a rendered page has; a larger request is scaled down to about this.
inline constexpr double kMaxRenderPixels = 3'000'000.0;

/// The scale a page of `size` is rendered at when `scale` is asked for: `scale` itself, or, when
/// that gives more than 3,000,000 pixels, `scale` × √(3,000,000 / pixels). Never above `scale`;
/// 0 for an empty or non-finite page.
[[nodiscard]] double capped_render_scale(PageSize size, double scale);

/// The pixel size of `size` at `scale`: each side rounded up, at least 1.
[[nodiscard]] ocr::PixelSize render_pixel_size(PageSize size, double scale);

/// Draws `page` (1-based) on white at capped_render_scale(page_size, scale) (1.0 = 72 dpi),
/// annotations not drawn, as 8-bit RGB rows of render_pixel_size at that scale. Poppler's
/// renderer checks `job`'s token between drawing operations, so a raised token stops it early
/// and the call fails with the token's error (cancellation or time-out). A page that cannot be
/// drawn, or a bitmap that cannot be allocated, fails with "Image could not be generated.".
[[nodiscard]] std::expected<ocr::RgbImage, jobs::Error>
render_page(PdfDocument &document, int page, double scale, const jobs::JobContext &job);

} // namespace quorvello::pdf
