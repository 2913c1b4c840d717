/*
 * Tests review_pdf, read_source_facts and review_json against PDFs drawn from page descriptions or
 * written by hand. Each run loads the PDF, sets up a cancellation token and a progress callback
 * that records every message, and reviews with a stepping clock and the given limits. The cases
 * cover clean pages, text past the page edge or in the margin, drawings past the edge, and a
 * heading left at the foot of a page. They also cover external link counts, unreadable annotations
 * and non-finite drawing coordinates. The last cases show how the page, time, text-item and
 * operation limits and cancellation cut the review short.
 */
#include "engine/review/layout_review.h"

#include "engine/pdf/tests/drawn_pdf.h"
#include "engine/review/review_json.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace quorvello::review {
namespace {

using namespace std::chrono_literals;
using pdf::testing::draw_pdf;
using pdf::testing::DrawnImage;
using pdf::testing::DrawnLink;
using pdf::testing::DrawnPage;
using pdf::testing::DrawnRule;
using pdf::testing::DrawnText;

// This is the same stepping clock as in the comparison tests. A zero step keeps time still, and a
// positive step spends part of the review's time budget on every read.
struct SteppingClock {
    std::chrono::steady_clock::duration step{};
    std::chrono::steady_clock::time_point now{};

    [[nodiscard]] ReviewClock clock() {
        return [this] {
            now += step;
            return now;
        };
    }
};

// Keeps the review result together with the progress messages the job reported while producing it.
struct Outcome {
    std::expected<Review, jobs::Error> review;
    std::vector<std::string> progress;
};

// The SteppingClock and the token live until review_pdf returns. The progress lambda writes into
// outcome, which is returned only afterwards, so every reference stays valid for the whole call.
Outcome run(const std::vector<DrawnPage> &pages, std::string_view source,
            const ReviewLimits &limits = {}, std::chrono::steady_clock::duration step = {},
            bool cancelled = false) {
    auto document = pdf::PdfDocument::load(draw_pdf(pages));
    // The dereference below needs the drawn PDF to load, so a load failure is reported here first.
    EXPECT_TRUE(document.has_value());
    Outcome outcome;
    jobs::CancellationToken token;
    // Because the token is raised before review_pdf starts, CancelStopsAtOnce sees no progress
    // messages at all.
    if (cancelled) {
        token.raise();
    }
    const jobs::JobContext job(token,
                               [&outcome](std::string text) { outcome.progress.push_back(text); });
    SteppingClock time{step};
    const ReviewClock clock = time.clock();
    outcome.review = review_pdf(*document, source, job, clock, limits);
    return outcome;
}

DrawnPage text_page(std::vector<DrawnText> texts) {
    DrawnPage page;
    page.texts = std::move(texts);
    return page;
}

TEST(SourceFacts, HeadingChecksAndExternalLinks) {
    // Headings are kept in normalised form with the emphasis markers gone, so "Second *part*"
    // becomes "Secondpart". The https link, the MAILTO link with its upper-case scheme and the
    // upper-case HTTP autolink count as external; the "#intro" link does not.
    const SourceFacts plain = read_source_facts(
        "# Intro\n\nSee [site](https://example.org), [mail](MAILTO:a@b.c), [local](#intro) and "
        "<HTTP://example.com>.\n\n## Second *part*\n");
    EXPECT_TRUE(plain.heading_checks);
    EXPECT_EQ(plain.headings, (std::vector<std::string>{"Intro", "Secondpart"}));
    EXPECT_EQ(plain.expected_external_links, 3u);

    // Each of these sources holds an image, a "$", or a "\(" or "\[" delimiter. Any of them turns
    // heading checks off and leaves the heading list empty.
    for (const char *source :
         {"# A\n\n![x](a.png)\n", "# A\n\nCosts $5\n", "# A\n\n\\(x\\)\n", "# A\n\n\\[x\\]\n"}) {
        const SourceFacts facts = read_source_facts(source);
        EXPECT_FALSE(facts.heading_checks) << source;
        EXPECT_TRUE(facts.headings.empty()) << source;
    }
}

TEST(LayoutReview, CleanPagesHaveNoIssues) {
    const Outcome outcome =
        run({text_page({{72, 100, 12, "Hello world"}}), text_page({{72, 100, 12, "Second page"}})},
            "Hello world\n\nSecond page\n");
    ASSERT_TRUE(outcome.review.has_value()) << outcome.review.error().message;
    const Review &review = *outcome.review;
    EXPECT_EQ(review.checked_pages, 2u);
    EXPECT_EQ(review.total_pages, 2u);
    EXPECT_TRUE(review.issues.empty());
    EXPECT_FALSE(review.limited);
    EXPECT_EQ(review.graphics_checked_pages, 2u);
    ASSERT_TRUE(review.content.has_value());
    EXPECT_EQ(review.content->found, 2u);
    EXPECT_EQ(review.content->status, ComparisonStatus::Complete);
    // Progress gives one message per page, in order, with the page number and the total. A last
    // message follows when the content comparison starts.
    EXPECT_EQ(outcome.progress,
              (std::vector<std::string>{"Checking PDF layout \xC2\xB7 page 1 of 2",
                                        "Checking PDF layout \xC2\xB7 page 2 of 2",
                                        "Comparing source text with PDF output"}));
}

TEST(LayoutReview, TextBeyondThePageAndInTheMargin) {
    const Outcome outcome =
        run({text_page({{560, 100, 12, "Too far right of the page"}}),
             text_page({{20, 100, 12, "Near the edge"}}), text_page({{72, 100, 12, "Fine"}})},
            "Fine\n");
    ASSERT_TRUE(outcome.review.has_value());
    const auto &issues = outcome.review->issues;
    // Text running past the page is reported as page-edge on page 1, and text close to the edge as
    // margin on page 2. Page 3 gives nothing, and issues come in page order.
    ASSERT_EQ(issues.size(), 2u);
    EXPECT_EQ(issues[0].page, 1);
    EXPECT_EQ(issues[0].kind, "page-edge");
    EXPECT_EQ(issues[0].message, kPageEdgeMessage);
    EXPECT_EQ(issues[1].page, 2);
    EXPECT_EQ(issues[1].kind, "margin");
    EXPECT_EQ(issues[1].message, kMarginMessage);
}

TEST(LayoutReview, DrawingBeyondThePage) {
    DrawnPage page = text_page({{72, 100, 12, "Figure"}});
    // The image on the first page reaches past the page edge and gives the only graphic-edge
    // issue. The rule on the second page gives none, and both pages still count as
    // graphics-checked.
    page.images.push_back(DrawnImage{400, 300, 300, 100});
    DrawnPage ruled = text_page({{72, 100, 12, "Rule"}});
    ruled.rules.push_back(DrawnRule{72, 200, 500, 200, 1});
    const Outcome outcome = run({page, ruled}, "Figure\n\nRule\n");
    ASSERT_TRUE(outcome.review.has_value());
    ASSERT_EQ(outcome.review->issues.size(), 1u);
    EXPECT_EQ(outcome.review->issues[0].kind, "graphic-edge");
    EXPECT_EQ(outcome.review->issues[0].page, 1);
    EXPECT_EQ(outcome.review->issues[0].message, kGraphicEdgeMessage);
    EXPECT_EQ(outcome.review->graphics_checked_pages, 2u);
}

TEST(LayoutReview, HeadingAtTheFootOfAPageWithItsFooter) {
    // Page 3 of 7 ends with the heading; its footer "3 / 7" sits in the lowest tenth.
    std::vector<DrawnPage> pages;
    // Each of the seven pages carries body text and a footer of the form "n / 7". Only page 3 adds
    // "Results", drawn low on the page after its body text.
    for (int page = 1; page <= 7; ++page) {
        DrawnPage drawn = text_page({{72, 100, 12, "Body of page " + std::to_string(page)}});
        if (page == 3) {
            drawn.texts.push_back({72, 700, 18, "Results"});
        }
        drawn.texts.push_back({280, 820, 10, std::to_string(page) + " / 7"});
        pages.push_back(drawn);
    }
    // Only page 3 is flagged. The footers drawn on every page give no heading issue of their own.
    const Outcome outcome = run(pages, "# Results\n\nBody text.\n");
    ASSERT_TRUE(outcome.review.has_value());
    ASSERT_EQ(outcome.review->issues.size(), 1u);
    EXPECT_EQ(outcome.review->issues[0].page, 3);
    EXPECT_EQ(outcome.review->issues[0].kind, "heading");
    EXPECT_EQ(outcome.review->issues[0].message, kHeadingMessage);
    EXPECT_TRUE(outcome.review->heading_checks);

    // With a "$" in the source the check is off.
    const Outcome off = run(pages, "# Results\n\nCosts $5.\n");
    ASSERT_TRUE(off.review.has_value());
    EXPECT_FALSE(off.review->heading_checks);
    EXPECT_TRUE(off.review->issues.empty());
}

TEST(LayoutReview, CountsExternalLinks) {
    DrawnPage page = text_page({{72, 100, 12, "Links here"}});
    // The first link carries a URI and counts as external. The second has an empty URI and is
    // counted in neither link figure.
    page.links.push_back(DrawnLink{72, 90, 50, 12, "https://example.org/a"});
    page.links.push_back(DrawnLink{72, 110, 50, 12, "", 2});
    DrawnPage second = text_page({{72, 100, 12, "No links"}});
    const Outcome outcome =
        run({page, second}, "[a](https://example.org/a) and [b](mailto:x@y.z)\n");
    ASSERT_TRUE(outcome.review.has_value());
    EXPECT_EQ(outcome.review->external_links, 1u);
    EXPECT_EQ(outcome.review->pages_with_external_links, 1u);
    // expected_external_links comes from the source's https and mailto links. It can differ from
    // what the PDF holds without the link review being limited.
    EXPECT_EQ(outcome.review->expected_external_links, 2u);
    EXPECT_FALSE(outcome.review->link_review_limited);
}

// Loads raw PDF bytes and reviews them with the default limits and a still clock. A load failure
// returns the loader's error unchanged.
std::expected<Review, jobs::Error> review_bytes(std::vector<std::uint8_t> bytes,
                                                std::string_view source) {
    auto document = pdf::PdfDocument::load(std::move(bytes));
    if (!document) {
        return std::unexpected(document.error());
    }
    const jobs::CancellationToken token;
    const jobs::JobContext job(token, nullptr);
    SteppingClock time;
    const ReviewClock clock = time.clock();
    return review_pdf(*document, source, job, clock);
}

TEST(LayoutReview, UnreadableAnnotationsLimitOnlyTheLinkReview) {
    const std::string text = "BT /F1 12 Tf 72 700 Td (Annotated) Tj ET";
    const std::string font = "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                             ">> >> >>";
    // The page's /Annots holds a number, then a reference to no object. (An /Annots that is
    // not an array at all makes poppler refuse the page: the loader's own sentence then.)
    for (const char *annotations : {"[5 0 R]", "[9 0 R]"}) {
        // In both cases only the link review is limited. The page is still checked and its text is
        // still found by the content comparison.
        const auto bytes =
            pdf::testing::hand_written_pdf(text, font + " /Annots " + annotations, {"42"});
        auto review = review_bytes(bytes, "Annotated\n");
        ASSERT_TRUE(review.has_value()) << review.error().message;
        EXPECT_TRUE(review->link_review_limited) << annotations;
        EXPECT_EQ(review->checked_pages, 1u);
        EXPECT_FALSE(review->limited);
        EXPECT_EQ(review->content->found, 1u);
    }
}

TEST(LayoutReview, NonFiniteDrawingsNeverEndTheReview) {
    // A path through a huge transform: its coordinates overflow to infinity.
    const std::string content = "BT /F1 12 Tf 72 700 Td (Drawn) Tj ET "
                                "q 1e300 0 0 1e300 0 0 cm 0 0 m 1e300 1e300 l S Q";
    const std::string font = "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                             ">> >> >>";
    auto review = review_bytes(pdf::testing::hand_written_pdf(content, font), "Drawn\n");
    ASSERT_TRUE(review.has_value()) << review.error().message;
    EXPECT_EQ(review->checked_pages, 1u);
    EXPECT_EQ(review->content->found, 1u);
    // Infinite coordinates may give a graphic-edge issue or none at all. The test only requires
    // that the review finishes with the page checked and its text found.
    EXPECT_TRUE(review->issues.empty() || review->issues[0].kind == "graphic-edge");
}

TEST(LayoutReview, SeventyPagesReviewSixty) {
    std::vector<DrawnPage> pages;
    for (int page = 1; page <= 70; ++page) {
        pages.push_back(text_page({{72, 100, 12, "Page " + std::to_string(page)}}));
    }
    // Only 60 of the 70 pages are reviewed, which marks the review, the drawing check and the link
    // review all as limited. The content comparison is Partial, as it is after an incomplete
    // extraction.
    const Outcome outcome = run(pages, "Page 1\n");
    ASSERT_TRUE(outcome.review.has_value());
    EXPECT_EQ(outcome.review->checked_pages, 60u);
    EXPECT_EQ(outcome.review->total_pages, 70u);
    EXPECT_TRUE(outcome.review->limited);
    EXPECT_TRUE(outcome.review->graphics_limited);
    EXPECT_TRUE(outcome.review->link_review_limited);
    EXPECT_EQ(outcome.review->content->status, ComparisonStatus::Partial);
}

TEST(LayoutReview, TheTimeBudgetStopsTheReview) {
    std::vector<DrawnPage> pages;
    for (int page = 1; page <= 10; ++page) {
        pages.push_back(text_page({{72, 100, 12, "Page " + std::to_string(page)}}));
    }
    // Every read of the clock moves it 4 s: the 15-second budget ends after a few pages.
    const Outcome outcome = run(pages, "Page 1\n", {}, 4s);
    ASSERT_TRUE(outcome.review.has_value());
    // limited is set, and checked_pages stops somewhere between the first page and the last,
    // wherever a read of the clock crosses the budget.
    EXPECT_TRUE(outcome.review->limited);
    EXPECT_GT(outcome.review->checked_pages, 0u);
    EXPECT_LT(outcome.review->checked_pages, 10u);
}

TEST(LayoutReview, TooManyTextItemsLimitsTheReview) {
    ReviewLimits limits;
    // The single page holds three text items, more than the limit of two, so the review stops
    // before that page counts as checked.
    limits.text_items = 2;
    const Outcome outcome =
        run({text_page({{72, 100, 12, "One"}, {72, 200, 12, "Two"}, {72, 300, 12, "Three"}})},
            "One\n", limits);
    ASSERT_TRUE(outcome.review.has_value());
    EXPECT_TRUE(outcome.review->limited);
    EXPECT_EQ(outcome.review->checked_pages, 0u);
}

TEST(LayoutReview, TooManyDrawingOperationsLimitsOnlyTheDrawingCheck) {
    ReviewLimits limits;
    // The page's drawing exceeds the limit of one operation. Graphics checking gives up on the
    // page, while the text review and the content comparison carry on.
    limits.operations = 1;
    DrawnPage page = text_page({{72, 100, 12, "Drawn"}});
    page.rules.push_back(DrawnRule{72, 200, 500, 200, 1});
    const Outcome outcome = run({page}, "Drawn\n", limits);
    ASSERT_TRUE(outcome.review.has_value());
    EXPECT_TRUE(outcome.review->graphics_limited);
    EXPECT_EQ(outcome.review->graphics_checked_pages, 0u);
    EXPECT_EQ(outcome.review->checked_pages, 1u);
    EXPECT_EQ(outcome.review->content->found, 1u);
}

TEST(LayoutReview, CancelStopsAtOnce) {
    // The token is raised before the review starts, so the review returns the cancellation error
    // without reporting any progress.
    const Outcome outcome = run({text_page({{72, 100, 12, "Text"}})}, "Text\n", {}, {}, true);
    ASSERT_FALSE(outcome.review.has_value());
    EXPECT_TRUE(outcome.review.error().is_cancelled());
    EXPECT_TRUE(outcome.progress.empty());
}

TEST(ReviewJson, HasEveryKey) {
    const Outcome outcome = run({text_page({{72, 100, 12, "Hello"}})}, "Hello\n\nGone\n");
    ASSERT_TRUE(outcome.review.has_value());
    // The JSON uses camelCase keys, with the content comparison nested under "content" and its
    // flow figures under "flow".
    const nlohmann::json json = review_json(*outcome.review);
    for (const char *key :
         {"checkedPages", "totalPages", "issues", "limited", "headingChecks",
          "graphicsCheckedPages", "graphicsLimited", "linkReviewLimited", "expectedExternalLinks",
          "externalLinks", "pagesWithExternalLinks", "content"}) {
        EXPECT_TRUE(json.contains(key)) << key;
    }
    const nlohmann::json &content = json["content"];
    EXPECT_EQ(content["status"], "complete");
    EXPECT_EQ(content["notLocated"], 1);
    EXPECT_EQ(content["differences"][0]["line"], 3);
    EXPECT_EQ(content["differences"][0]["kind"], "text");
    EXPECT_EQ(content["differences"][0]["text"], "Gone");
    for (const char *key : {"complete", "repeatedGroups", "possibleMissingOccurrences",
                            "uniqueFragments", "possibleOrderChanges"}) {
        EXPECT_TRUE(content["flow"].contains(key)) << key;
    }
}

} // namespace
} // namespace quorvello::review
