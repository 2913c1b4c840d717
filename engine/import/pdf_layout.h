#pragma once

#include "engine/jobs/error.h"
#include "engine/pdf/geometry.h"

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvello::imports {

inline constexpr std::string_view kTooManyPathsMessage =
    "This PDF page contains too many separate drawing paths.";

/// One piece of a page in reading order: Markdown, or a figure whose picture is cut from the
/// rendered page later.
struct PdfLayoutPart : pdf::Box {
    std::string markdown;
    bool figure = false;
    /// Where the part sits in reading order when that is not its top (a side column).
    std::optional<double> flow_y;
    /// The pixels of the picture visible in the box, when the figure is one image.
    std::optional<double> pixel_width;
    std::optional<double> pixel_height;
};

/// What the layout of one page found.
struct PdfPageLayout {
    std::vector<PdfLayoutPart> parts;
    int tables = 0;
    int figures = 0;
    int footers = 0;
};

/// Everything the layout of one page reads.
struct PdfPageInput {
    std::vector<pdf::TextBox> texts;
    std::vector<pdf::GraphicBox> graphics;
    double width = 0;
    double height = 0;
    int page = 1;
    int page_count = 1;
    /// The outline titles that point at this page.
    std::vector<std::string> outline_titles;
};

/// Lays one page out as Markdown parts, stage by stage: page-number footers dropped, stroked
/// paths gathered into clusters, ruled tables, vector and image figures, the remaining text, a
/// side column, the body size, lines, a table of contents, then paragraphs, headings and list
/// items, ordered by reading position and then by x. More than 5,000 stroked paths fails with
/// "This PDF page contains too many separate drawing paths.". Boxes with a non-finite
/// coordinate are dropped before anything is sorted.
[[nodiscard]] std::expected<PdfPageLayout, jobs::Error> lay_out_pdf_page(PdfPageInput input);

} // namespace quorvello::imports
