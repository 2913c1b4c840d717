#pragma once

#include "engine/jobs/cancellation_token.h"
#include "engine/jobs/error.h"
#include "engine/pdf/geometry.h"
#include "engine/pdf/pdf_document.h"

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace quorvello::pdf {

inline constexpr std::string_view kTooManyTextItemsMessage =
    "This PDF page is too complex to import.";
inline constexpr std::string_view kTextTooLargeMessage = "Extracted PDF text exceeds 1 MiB.";
inline constexpr std::string_view kTooManyOperationsMessage =
    "This PDF page contains too many drawing operations.";

/// Whether filled paths count as graphic boxes (the preview wants them; the import does not).
enum class PathFills { Ignore, Include };

/// How far the walk over one page may go before it gives up.
struct MaterialLimits {
    /// Text items (non-blank runs) on the page.
    std::size_t text_items = 20'000;
    /// UTF-8 bytes of the page text (each item's text plus one separator).
    std::size_t text_bytes = 1'048'576;
    /// Drawing operations seen by the walk (see count_operations in page_material.cpp).
    std::size_t operations = 100'000;
};

/// The material of one page's layout, all in page coordinates of the scale-1 view.
struct PageMaterial {
    /// Text runs in drawing order; blank runs and runs of no height are not kept.
    std::vector<TextBox> texts;
    /// Stroked paths (and filled ones when asked) and images, in drawing order. Boxes with a
    /// non-finite coordinate are dropped.
    std::vector<GraphicBox> graphics;
    /// The page text: every run's text followed by a newline where its line ends, else a space.
    std::string text;
    /// The drawing operations the walk counted.
    std::size_t operations = 0;
    double page_width = 0;
    double page_height = 0;
};

/// Walks `page` (1-based) through poppler's interpreter without drawing anything: glyphs are
/// merged into text runs (a gap wider than a fifth of the font size inside a run becomes a
/// space, a much wider one or a jump off the baseline starts a new run), paths and images are
/// kept as boxes (images are never decoded), shadings and tiling patterns are skipped whole, and
/// annotations are not drawn so form values never become page text. Every limit is checked while
/// walking and stops the interpreter at once: more text items than allowed fails with "This PDF
/// page is too complex to import.", more text with "Extracted PDF text exceeds 1 MiB.", more
/// operations with "This PDF page contains too many drawing operations.". A raised `signal`
/// (may be null) stops the walk too and fails with its error.
[[nodiscard]] std::expected<PageMaterial, jobs::Error>
collect_page_material(PdfDocument &document, int page, PathFills fills,
                      const MaterialLimits &limits, const jobs::CancellationToken *signal);

} // namespace quorvello::pdf
