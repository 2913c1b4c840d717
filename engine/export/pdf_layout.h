#pragma once

#include "engine/export/pdf_document.h"
#include "engine/jobs/error.h"
#include "engine/jobs/job_context.h"
#include "platform/memory/gobject_ptr.h"

#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

using PangoContext = struct _PangoContext;
using PangoLayout = struct _PangoLayout;
using PangoLayoutLine = struct _PangoLayoutLine;

namespace quorvello::exports::pdf {

/// A filled rectangle (code and cell backgrounds), in points from the page's top left.
struct FillItem {
    double x, y, width, height;
    Color color;
};

/// A rectangle's outline (table cell borders).
struct FrameItem {
    double x, y, width, height;
    Color color;
};

/// One line of a laid-out paragraph, drawn with its left end at `x` on `baseline`. The line
/// belongs to a layout the LaidOutDocument keeps.
struct LineItem {
    PangoLayoutLine *line;
    double x, baseline;
    /// The colour of the line's text where its runs set none.
    Color color;
};

struct ImageItem {
    const ImageBlock *image;
    double x, y, width, height;
};

struct VectorItem {
    const VectorBlock *vector;
    double x, y, width, height;
};

/// A clickable area: an external address or a named destination of this document.
struct LinkItem {
    std::string uri;
    std::string destination;
    double x, y, width, height;
};

/// A named destination at a point.
struct DestinationItem {
    std::string name;
    double x, y;
};

using PageItem =
    std::variant<FillItem, FrameItem, LineItem, ImageItem, VectorItem, LinkItem, DestinationItem>;

/// What one page shows, in painting order.
struct LaidOutPage {
    std::vector<PageItem> items;
};

/// An outline entry pointing at a place on a page (0-based page index).
struct OutlineItem {
    std::string text;
    int level;
    std::size_t page;
    double y;
};

/// The document paginated: its pages, its outline, and the pango layouts the lines belong
/// to (kept alive for painting). Refers to the Document it was made from, which must outlive
/// it.
struct LaidOutDocument {
    PageSetup page;
    std::vector<LaidOutPage> pages;
    std::vector<OutlineItem> outline;
    std::vector<platform::GObjectPtr<PangoLayout>> layouts;
    /// Set when layout stopped because the page limit was passed.
    bool over_page_limit = false;
};

/// Flows the blocks onto pages: text wraps at word boundaries (anywhere inside a word that is
/// too long, never inserting hyphens) with lines 1.35 times the font's line height, paragraphs
/// split between pages by lines, headings move to the next page when the block after them
/// would not start on theirs (unless they already start a page), keep-together stacks move
/// whole when they fit a page, tables repeat their first row on every page they span and split
/// rows taller than a page by lines, nested blocks keep at least a minimum width however deep
/// they go. With `page_limit`, stops as soon as a page past it would begin. Checks `job`
/// between blocks.
[[nodiscard]] std::expected<LaidOutDocument, jobs::Error>
lay_out_pdf(const Document &document, PangoContext &context, const jobs::JobContext &job,
            std::optional<std::size_t> page_limit = std::nullopt);

} // namespace quorvello::exports::pdf
