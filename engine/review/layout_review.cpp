/*
 * Reviews a generated PDF page by page against facts read from its Markdown source, then hands the
 * gathered page text to the content comparison. read_source_facts parses the source once to count
 * external links and to collect normalised heading texts, which review_pdf later matches against
 * the last lines of each page. For each page review_pdf collects text and drawing material, counts
 * link annotations, records edge, margin, heading and graphic issues, and appends the text above
 * the foot to one capped buffer. The job token and one shared Deadline are checked before every
 * page. Stopping early marks the review limited and makes the comparison incomplete.
 */
#include "engine/review/layout_review.h"

#include "engine/jobs/result.h"
#include "engine/markdown/parser.h"
#include "engine/pdf/outline_links.h"
#include "engine/pdf/page_material.h"
#include "engine/pdf/text_lines.h"
#include "engine/review/normalized_text.h"
#include "engine/text/inline_text.h"

#include <Object.h>
#include <PDFDoc.h>
#include <Page.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

namespace quorvello::review {
namespace {

using markdown::Token;
using markdown::TokenKind;

/// How far text or a drawing may reach past the page before it counts.
constexpr double kEdgeTolerance = 3;
/// The side margin text should keep clear of.
constexpr double kSideMargin = 46;
/// The foot of the page left out of the heading check and of the extracted text.
constexpr double kHeadingFoot = 48;
constexpr double kTextFoot = 44;
/// Lines walked up from the foot of a page, and the most text they gather.
constexpr int kHeadingLines = 8;
// Measured in bytes of normalised text, not code points.
constexpr std::size_t kHeadingText = 4096;
/// Annotations read per page.
constexpr std::size_t kMaxAnnotations = 10'000;

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

bool has_image(std::span<const Token> children) {
    return std::any_of(children.begin(), children.end(),
                       [](const Token &child) { return child.kind == TokenKind::Image; });
}

// Each LinkOpen with an external href counts once, so two links to the same address count 2; a
// link with no href attribute is not counted.
std::size_t external_links(std::span<const Token> children) {
    std::size_t count = 0;
    for (const Token &child : children) {
        if (child.kind == TokenKind::LinkOpen) {
            if (const auto href = child.attribute("href"); href && is_external_address(*href)) {
                ++count;
            }
        }
    }
    return count;
}

/// The text and code pieces of a heading's inline content, joined.
std::string heading_text(std::span<const Token> children) {
    std::string text;
    for (const Token &child : children) {
        if (child.kind == TokenKind::Text || child.kind == TokenKind::CodeInline) {
            text.append(child.content);
        }
    }
    return text;
}

// A box is blank when nothing survives normalisation, so boxes of white space, zero-width spaces
// or soft hyphens never raise a page-edge or margin issue.
bool blank(std::string_view text) {
    return normalized_text(text).empty();
}

// y grows downwards and the tolerance applies on every side: on a page 595 wide, a right edge at
// 597 is inside and one at 599 is outside.
bool outside_page(const pdf::Box &box, double width, double height) {
    return box.x < -kEdgeTolerance || box.y < -kEdgeTolerance ||
           box.right() > width + kEdgeTolerance || box.bottom() > height + kEdgeTolerance;
}

/// "{page} / {pages}" with optional blanks around the slash, in the lowest tenth of the page.
bool is_page_footer(const pdf::TextBox &box, int page, int pages, double height) {
    // The lowest tenth because y grows downwards: on a page 842 high the box must start at y 757.8
    // or lower.
    if (box.y < height * 0.9) {
        return false;
    }
    std::string_view text = box.text;
    // Only ASCII space, tab and line breaks are trimmed here.
    const auto blank_char = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank_char(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank_char(text.back())) {
        text.remove_suffix(1);
    }
    const std::string number = std::to_string(page);
    const std::string total = std::to_string(pages);
    // For page 3 of 12, "3 / 12" and "3/12" match. "3 of 12" fails at the slash, "3 / 120" fails
    // the final equality, and "30 / 12" fails because "0" is left before the slash.
    if (!text.starts_with(number)) {
        return false;
    }
    text.remove_prefix(number.size());
    while (!text.empty() && blank_char(text.front())) {
        text.remove_prefix(1);
    }
    if (!text.starts_with('/')) {
        return false;
    }
    text.remove_prefix(1);
    while (!text.empty() && blank_char(text.front())) {
        text.remove_prefix(1);
    }
    return text == total;
}

/// Whether a heading's text ends the page: the last lines above the foot, read upwards, give
/// exactly a heading's text.
bool heading_at_foot(const std::vector<pdf::TextBox> &texts, int page, int pages, double height,
                     const std::vector<std::string> &headings) {
    std::vector<const pdf::TextBox *> items;
    for (const pdf::TextBox &box : texts) {
        // Keeps finite boxes whose bottom lies at least kHeadingFoot above the page bottom and
        // drops the page-number footer, so "3 / 12" can never be read as the line after a heading.
        if (box.finite() && box.bottom() <= height - kHeadingFoot &&
            !is_page_footer(box, page, pages, height)) {
            items.push_back(&box);
        }
    }
    // Top to bottom, then left to right; the stable sort keeps extraction order for exact ties.
    std::stable_sort(items.begin(), items.end(), [](const pdf::TextBox *a, const pdf::TextBox *b) {
        return a->y != b->y ? a->y < b->y : a->x < b->x;
    });
    std::vector<std::vector<const pdf::TextBox *>> lines;
    for (const pdf::TextBox *item : items) {
        if (!lines.empty()) {
            const pdf::TextBox *first = lines.back().front();
            // A box joins the current line when its y is within max(2, 0.3 × height) of that
            // line's first box, not its latest box. With a first box of height 10 the tolerance is
            // 3: y 102.5 joins a line at 100, y 103.5 starts a new one.
            if (std::abs(item->y - first->y) < std::max(2.0, 0.3 * first->height)) {
                lines.back().push_back(item);
                continue;
            }
        }
        lines.push_back({item});
    }
    std::string gathered;
    int walked = 0;
    // Walks upwards through at most kHeadingLines lines and prepends each line, so gathered always
    // reads top-down.
    for (auto line = lines.rbegin(); line != lines.rend() && walked < kHeadingLines;
         ++line, ++walked) {
        std::stable_sort(line->begin(), line->end(),
                         [](const pdf::TextBox *a, const pdf::TextBox *b) { return a->x < b->x; });
        std::string text;
        for (const pdf::TextBox *item : *line) {
            text += item->text;
        }
        // Normalisation removes white space, so a heading wrapped over two lines still matches.
        // Lines "Results and" then "discussion" give "discussion" on the first step and
        // "Resultsanddiscussion" on the second.
        gathered = normalized_text(text) + gathered;
        if (gathered.size() > kHeadingText) {
            break;
        }
        // Only an exact match with a whole heading counts. Ending the page with a heading's tail,
        // or with more text than the heading, does not.
        if (std::find(headings.begin(), headings.end(), gathered) != headings.end()) {
            return true;
        }
    }
    return false;
}

/// Whether the page's annotations can be read: its /Annots entry, when present, is an array
/// whose entries are dictionaries.
bool annotations_readable(pdf::PdfDocument &document, int page) {
    // Poppler's getPage takes the same 1-based page number used by the loop in review_pdf.
    Page *entry = document.poppler().getPage(page);
    if (entry == nullptr) {
        return false;
    }
    const Object annotations = entry->getAnnotsObject();
    // A page with no /Annots entry has nothing to read and is not limited.
    if (annotations.isNull()) {
        return true;
    }
    if (!annotations.isArray()) {
        return false;
    }
    // Only the first kMaxAnnotations entries are checked, the same cap read_page_links is given.
    const int count = std::min(annotations.arrayGetLength(), static_cast<int>(kMaxAnnotations));
    for (int index = 0; index < count; ++index) {
        if (!annotations.arrayGet(index).isDict()) {
            return false;
        }
    }
    return true;
}

/// Appends `text` to `out` while `out` has fewer than `limit` code points; false once cut.
bool append_capped(std::string &out, std::size_t &code_points, std::string_view text,
                   std::size_t limit) {
    // Steps one code point at a time: a lead byte plus any following 10xxxxxx continuation bytes,
    // so a multi-byte character is never split.
    for (std::size_t at = 0; at < text.size();) {
        // The cap is tested before each code point. With limit 5, a count of 3 and text "abc", "a"
        // and "b" are appended and false is returned at "c". A text that exactly fits returns
        // true, and the next non-empty call returns false at once.
        if (code_points >= limit) {
            return false;
        }
        std::size_t next = at + 1;
        while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) {
            ++next;
        }
        out.append(text.substr(at, next - at));
        ++code_points;
        at = next;
    }
    return true;
}

} // namespace

bool is_external_address(std::string_view address) {
    return starts_with_ignoring_case(address, "http:") ||
           starts_with_ignoring_case(address, "https:") ||
           starts_with_ignoring_case(address, "mailto:");
}

SourceFacts read_source_facts(std::string_view source) {
    // Parsed without math, so "$" stays as text here; the raw search for it below decides about
    // math instead.
    const markdown::Document document = markdown::parse(source, markdown::Options::exporter());
    SourceFacts facts;
    bool images = false;
    std::vector<std::string> headings;
    bool in_heading = false;
    // Inline tokens met between HeadingOpen and HeadingClose hold the heading's content.
    for (const Token &token : document.tokens()) {
        if (token.kind == TokenKind::HeadingOpen) {
            in_heading = true;
        } else if (token.kind == TokenKind::HeadingClose) {
            in_heading = false;
        } else if (token.kind == TokenKind::Inline) {
            // Images and links are counted in every inline token, headings included.
            images = images || has_image(token.children);
            facts.expected_external_links += external_links(token.children);
            if (in_heading) {
                if (std::string text = normalized_text(heading_text(token.children));
                    !text.empty()) {
                    headings.push_back(std::move(text));
                }
            }
        }
    }
    // A raw search over the whole source, so a "$" or "\(" inside a code block also turns the
    // heading check off.
    facts.heading_checks = !images && source.find('$') == std::string_view::npos &&
                           source.find("\\(") == std::string_view::npos &&
                           source.find("\\[") == std::string_view::npos;
    // With checks off the list stays empty, and review_pdf then skips the heading test on every
    // page.
    if (facts.heading_checks) {
        facts.headings = std::move(headings);
    }
    return facts;
}

std::expected<Review, jobs::Error> review_pdf(pdf::PdfDocument &document, std::string_view source,
                                              const jobs::JobContext &job, const ReviewClock &clock,
                                              const ReviewLimits &limits) {
    // The deadline starts before the source is parsed, so parsing counts against the layout
    // budget.
    const Deadline deadline(clock, limits.layout_budget);
    const SourceFacts facts = read_source_facts(source);
    Review review;
    const int pages = document.page_count();
    review.total_pages = static_cast<std::size_t>(pages);
    review.heading_checks = facts.heading_checks;
    review.expected_external_links = facts.expected_external_links;
    pdf::DestinationResolver resolver(document);
    std::string extracted;
    std::size_t extracted_code_points = 0;
    bool truncated = false;

    // Only the first limits.pages pages are read; the check after the loop marks any page left
    // over.
    for (int page = 1; page <= std::min(pages, limits.pages); ++page) {
        // A raised token returns its error here, before the deadline and before any work on the
        // page.
        TRY(job.check());
        if (deadline.passed()) {
            review.limited = true;
            break;
        }
        job.progress("Checking PDF layout \xC2\xB7 page " + std::to_string(page) + " of " +
                     std::to_string(pages));
        pdf::MaterialLimits material_limits;
        material_limits.text_items = limits.text_items;
        material_limits.operations = limits.operations;
        auto material = pdf::collect_page_material(document, page, pdf::PathFills::Include,
                                                   material_limits, &job.token());
        bool graphics_readable = true;
        // Only the operations cap earns a retry, and a cancelled collection never does, so a
        // cancel still fails the review. The retry ignores path fills and lifts the operation cap
        // to the largest size_t, so this page is read for its text alone.
        if (!material && !material.error().is_cancelled() &&
            material.error().message == pdf::kTooManyOperationsMessage) {
            // Too many drawings only narrows the drawing check; the text is still read.
            graphics_readable = false;
            material_limits.operations = static_cast<std::size_t>(-1);
            material = pdf::collect_page_material(document, page, pdf::PathFills::Ignore,
                                                  material_limits, &job.token());
        }
        if (!material) {
            // Hitting the text-item or text-size cap ends the loop as limited. Every other error,
            // cancellation included, fails the whole review.
            if (!material.error().is_cancelled() &&
                (material.error().message == pdf::kTooManyTextItemsMessage ||
                 material.error().message == pdf::kTextTooLargeMessage)) {
                review.limited = true;
                break;
            }
            return std::unexpected(material.error());
        }
        const double width = material->page_width;
        const double height = material->page_height;

        // Links.
        if (!annotations_readable(document, page)) {
            // Unreadable annotations leave both link counts untouched for this page.
            review.link_review_limited = true;
        } else {
            std::size_t found = 0;
            for (const pdf::PageLink &link :
                 pdf::read_page_links(document, resolver, page, kMaxAnnotations)) {
                found += is_external_address(link.uri) ? 1 : 0;
            }
            review.external_links += found;
            // A page counts once however many external links it has.
            review.pages_with_external_links += found > 0 ? 1 : 0;
        }

        // Text beyond the page or in the side margins.
        bool beyond = false;
        bool margin = false;
        for (const pdf::TextBox &box : material->texts) {
            // Non-finite boxes cannot be measured, and blank ones put nothing visible in the
            // margin.
            if (!box.finite() || blank(box.text)) {
                continue;
            }
            beyond = beyond || outside_page(box, width, height);
            // On a page 595 wide, a box from x 40 or one ending at 550 (past 549) enters the
            // margin.
            margin = margin || box.x < kSideMargin || box.right() > width - kSideMargin;
        }
        // At most one of the two issues per page: page-edge outranks margin.
        if (beyond) {
            review.issues.push_back({page, "page-edge", std::string(kPageEdgeMessage)});
        } else if (margin) {
            review.issues.push_back({page, "margin", std::string(kMarginMessage)});
        }

        // A heading left at the foot of the page.
        if (facts.heading_checks && page != pages && !facts.headings.empty() &&
            heading_at_foot(material->texts, page, pages, height, facts.headings)) {
            review.issues.push_back({page, "heading", std::string(kHeadingMessage)});
        }

        // Drawings and images beyond the page.
        if (!graphics_readable) {
            review.graphics_limited = true;
        } else {
            bool graphics_beyond = false;
            bool measurable = true;
            for (const pdf::GraphicBox &box : material->graphics) {
                // One unmeasurable box makes the whole page limited; no graphic-edge issue is
                // reported for it even when an earlier box already ran off the page.
                if (!box.finite() || !box.drawn.finite()) {
                    measurable = false;
                    break;
                }
                // The drawn box, not the visible one: the page's edge clips what runs off it.
                if ((box.drawn.width > 0 || box.drawn.height > 0) &&
                    outside_page(box.drawn, width, height)) {
                    graphics_beyond = true;
                }
            }
            if (!measurable) {
                review.graphics_limited = true;
            } else {
                if (graphics_beyond) {
                    review.issues.push_back(
                        {page, "graphic-edge", std::string(kGraphicEdgeMessage)});
                }
                ++review.graphics_checked_pages;
            }
        }

        // The page's text above its foot, in reading order.
        if (!truncated) {
            std::vector<pdf::TextBox> body;
            for (const pdf::TextBox &box : material->texts) {
                // The foot below kTextFoot is left out, so footers such as "3 / 12" stay out of
                // the text that is compared.
                if (box.finite() && box.bottom() <= height - kTextFoot) {
                    body.push_back(box);
                }
            }
            // The trailing newline keeps one page's last line from running into the next page's
            // first.
            const std::string text = pdf::join_items(body) + "\n";
            truncated =
                !append_capped(extracted, extracted_code_points, text, limits.text_code_points);
        }
        ++review.checked_pages;
    }

    // Any page left out, by the page cap, the deadline or a text cap, also makes the link and
    // graphics results incomplete.
    if (review.checked_pages < review.total_pages) {
        review.limited = true;
        review.graphics_limited = true;
        review.link_review_limited = true;
    }
    job.progress("Comparing source text with PDF output");
    // The comparison counts as complete only when every page was read and the text was not cut.
    // Its errors, such as cancellation, fail the review, so content is set only when the
    // comparison succeeds.
    review.content = TRY(compare_content(source, extracted, !review.limited && !truncated, job,
                                         clock, limits.comparison_budget));
    return review;
}

} // namespace quorvello::review
