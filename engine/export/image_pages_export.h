#pragma once

#include "engine/export/export_format.h"

#include <expected>
#include <string_view>

namespace quorvello::exports {

inline constexpr std::string_view kTooManyPagesMessage = "Image export supports up to 30 pages.";
inline constexpr std::string_view kImagesTooLargeMessage =
    "Image pages exceed 15 MiB. Export fewer pages.";
/// Most pages a PNG pages export renders.
inline constexpr std::size_t kMaxImagePages = 30;
/// Most PNG bytes, all pages together (15 MiB).
inline constexpr std::size_t kMaxImagePageBytes = 15 * 1'048'576;
/// Pixels per point of a rendered page.
inline constexpr double kImagePageScale = 1.5;

/// The `images` format writer ("PNG pages"): the PDF of `text` (pdf_export.h; layout stops as
/// soon as a 31st page would begin, failing with "Image export supports up to 30 pages."),
/// opened again with the PDF reader and each page rendered on white at 1.5 pixels per point (at
/// most 3,000,000 pixels, annotations not drawn), PNG-encoded, in a stored ZIP as
/// `page-001.png`, `page-002.png`, … Reports "Rendering image · page {n} of {pages}" before
/// each page and checks `context.job` between pages. Fails with "Image pages exceed 15 MiB.
/// Export fewer pages." once the PNGs pass 15 MiB together, "Image could not be generated."
/// when a page cannot be drawn or encoded, and the PDF export's and the PDF reader's
/// sentences. Answers the PDF export's warnings and no page count.
[[nodiscard]] std::expected<ExportResult, jobs::Error>
write_image_pages(std::string_view text, const WriterContext &context);

} // namespace quorvello::exports
