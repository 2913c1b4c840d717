#pragma once

#include "engine/jobs/error.h"
#include "engine/jobs/job_context.h"
#include "engine/pdf/pdf_document.h"
#include "engine/review/content_comparison.h"
#include "engine/review/review_clock.h"

#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvello::review {

/// A possible layout problem on one page.
struct ReviewIssue {
    /// 1-based.
    int page = 1;
    /// "page-edge", "margin", "heading" or "graphic-edge".
    std::string kind;
    std::string message;
};

inline constexpr std::string_view kPageEdgeMessage =
    "Text may extend beyond the page. Review clipping before saving.";
inline constexpr std::string_view kMarginMessage =
    "Text enters the side margin. Review wide tables, links and code.";
inline constexpr std::string_view kHeadingMessage =
    "A heading may be separated from its text. Review this page and the next.";
inline constexpr std::string_view kGraphicEdgeMessage =
    "An image or drawing may extend beyond the page. Review figures and equations for clipping.";

/// The whole review of a generated PDF against its Markdown source.
struct Review {
    std::size_t checked_pages = 0;
    std::size_t total_pages = 0;
    std::vector<ReviewIssue> issues;
    /// Not every page got the layout review.
    bool limited = false;
    /// Whether headings left at the foot of a page were looked for.
    bool heading_checks = false;
    std::size_t graphics_checked_pages = 0;
    bool graphics_limited = false;
    bool link_review_limited = false;
    std::size_t expected_external_links = 0;
    std::size_t external_links = 0;
    std::size_t pages_with_external_links = 0;
    /// Present once the review has finished.
    std::optional<ContentComparison> content;
};

/// What the layout review reads from the source before it looks at the PDF.
struct SourceFacts {
    /// On only when the source has no image and none of "$", "\(" or "\[".
    bool heading_checks = false;
    /// The normalised plain text of every non-empty heading (only with heading checks on).
    std::vector<std::string> headings;
    /// Links whose address starts with http:, https: or mailto: (any letter case).
    std::size_t expected_external_links = 0;
};

/// Reads `source` in the exporters' dialect without math.
[[nodiscard]] SourceFacts read_source_facts(std::string_view source);

/// True when `address` starts with http:, https: or mailto:, in any letter case.
[[nodiscard]] bool is_external_address(std::string_view address);

/// The review's bounds. The defaults are the product's; tests shrink them.
struct ReviewLimits {
    int pages = 60;
    std::chrono::steady_clock::duration layout_budget = std::chrono::seconds(15);
    std::chrono::steady_clock::duration comparison_budget = kComparisonBudget;
    std::size_t text_items = 20'000;
    std::size_t operations = 100'000;
    /// Code points of PDF text kept for the content comparison.
    std::size_t text_code_points = 512 * 1024;
};

/// Reviews `document` (the PDF made from `source`): for each of the first `limits.pages` pages
/// it reports "Checking PDF layout · page {n} of {pages}", counts external link annotations,
/// looks for text beyond the page or in the side margins, a heading at the foot of the page and
/// drawings beyond the page, and collects the page's text; then it reports "Comparing source
/// text with PDF output" and runs the content comparison. Unreadable annotations or drawing
/// operations only narrow the review (the `…_limited` flags); a page that cannot be read fails
/// it with the PDF library's sentence. `job`'s token is checked before each page and during the
/// comparison; a raised token fails with its error. Budgets are deadlines on `clock`.
[[nodiscard]] std::expected<Review, jobs::Error>
review_pdf(pdf::PdfDocument &document, std::string_view source, const jobs::JobContext &job,
           const ReviewClock &clock, const ReviewLimits &limits = {});

} // namespace quorvello::review
