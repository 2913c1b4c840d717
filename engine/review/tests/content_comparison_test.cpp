/*
 * Tests collect_fragments and compare_content, mostly through compare(), which runs a comparison
 * with a clock that never advances, an unraised cancellation token and no progress callback. The
 * fragment tests check kinds, 1-based lines, skipped items, the 120-code-point cut and the
 * fragment cap. The comparison tests check found and not-located counts, the status, the capped
 * list of differences and the flow figures for repeats and order changes. They also check how an
 * incomplete extraction, a spent time budget and a raised token end a run.
 */
#include "engine/review/content_comparison.h"

#include "engine/review/source_fragments.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace quorvello::review {
namespace {

using namespace std::chrono_literals;

/// A clock that moves `step` further each time it is read.
struct SteppingClock {
    // The step is zero by default, so a clock built from a default SteppingClock returns the same
    // time on every read and no time budget ever runs out.
    std::chrono::steady_clock::duration step{};
    std::chrono::steady_clock::time_point now{};

    [[nodiscard]] ReviewClock clock() {
        // The lambda holds a pointer to this object, so the SteppingClock must outlive every copy
        // of the returned clock. Each caller keeps both in the same scope.
        return [this] {
            now += step;
            return now;
        };
    }
};

ContentComparison compare(std::string_view source, std::string_view pdf, bool complete = true) {
    SteppingClock time;
    const ReviewClock clock = time.clock();
    const jobs::CancellationToken token;
    const jobs::JobContext job(token, nullptr);
    auto result = compare_content(source, pdf, complete, job, clock);
    // A failed comparison fails the test here but still returns an empty ContentComparison. The
    // caller's own checks then run against zero counts instead of dereferencing an empty result.
    EXPECT_TRUE(result.has_value());
    return result ? *result : ContentComparison{};
}

TEST(SourceFragments, KindsLinesAndSkippedItems) {
    const SourceFragments collected = collect_fragments("# Title\n"
                                                        "\n"
                                                        "Body text with $x$ here.\n"
                                                        "\n"
                                                        "| A | B |\n"
                                                        "|---|---|\n"
                                                        "| one | two |\n"
                                                        "\n"
                                                        "```\n"
                                                        "code line\n"
                                                        "```\n"
                                                        "\n"
                                                        "$$\n"
                                                        "y\n"
                                                        "$$\n"
                                                        "\n"
                                                        "![figure](a.png)\n");
    // Only a lower bound is asserted. The checks below use the first two fragments, the last one
    // and a scan for any table fragment.
    ASSERT_GE(collected.fragments.size(), 6u);
    EXPECT_EQ(collected.fragments[0].kind, FragmentKind::Heading);
    EXPECT_EQ(collected.fragments[0].line, 1);
    EXPECT_EQ(collected.fragments[1].kind, FragmentKind::Text);
    EXPECT_EQ(collected.fragments[1].line, 3);
    EXPECT_EQ(collected.fragments.back().kind, FragmentKind::Code);
    EXPECT_EQ(collected.fragments.back().line, 9);
    bool table = false;
    for (const SourceFragment &fragment : collected.fragments) {
        table = table || (fragment.kind == FragmentKind::Table && fragment.line >= 5);
    }
    EXPECT_TRUE(table);
    // The inline equation, the display equation and the image.
    EXPECT_EQ(collected.skipped, 3u);
    EXPECT_FALSE(collected.cut_short);
}

TEST(SourceFragments, CutsEvery120CodePointsAndStopsAt1000) {
    // Cutting 250 code points every 120 gives pieces of 120, 120 and 10. With ASCII input,
    // text.size() in bytes equals the code point count.
    const std::string long_line(250, 'x');
    const SourceFragments cut = collect_fragments(long_line);
    ASSERT_EQ(cut.fragments.size(), 3u);
    EXPECT_EQ(cut.fragments[0].text.size(), 120u);
    EXPECT_EQ(cut.fragments[2].text.size(), 10u);

    std::string many;
    for (int index = 0; index < 1100; ++index) {
        // Each of the 1100 paragraphs gives a non-empty fragment, which is more than
        // kMaxFragments. Collection stops at exactly 1000 and sets cut_short.
        many += "Paragraph " + std::to_string(index) + "\n\n";
    }
    const SourceFragments capped = collect_fragments(many);
    EXPECT_EQ(capped.fragments.size(), kMaxFragments);
    EXPECT_TRUE(capped.cut_short);
}

TEST(ContentComparison, FindsEverythingInAMatchingPdf) {
    // The PDF splits "paragraph" and breaks the line, but normalisation removes every blank, so
    // both sides read "Thefirstparagraphoftext.". Both fragments are found, yet only one is
    // expected in the flow's unique count.
    const ContentComparison result = compare("# Heading one\n\nThe first paragraph of text.\n",
                                             "Heading one\nThe first para graph of\ntext.\n");
    EXPECT_EQ(result.status, ComparisonStatus::Complete);
    EXPECT_EQ(result.examined, 2u);
    EXPECT_EQ(result.found, 2u);
    EXPECT_EQ(result.not_located, 0u);
    EXPECT_TRUE(result.flow.complete);
    EXPECT_EQ(result.flow.unique_fragments, 1u);
}

TEST(ContentComparison, ChineseIsComparedAndEmojiIsSkipped) {
    // The Chinese characters lie within the PDF font's ranges, so the fragment is examined and
    // found.
    const ContentComparison chinese = compare("中文段落可以比较。\n", "中文段落可以比较。");
    EXPECT_EQ(chinese.status, ComparisonStatus::Complete);
    EXPECT_EQ(chinese.found, 1u);

    const ContentComparison emoji =
        compare("Plain line.\n\nSmile \xF0\x9F\xA6\x84 here\n", "Plain line.");
    EXPECT_EQ(emoji.skipped, 1u);
    EXPECT_EQ(emoji.found, 1u);
    EXPECT_EQ(emoji.status, ComparisonStatus::Partial);
    EXPECT_FALSE(emoji.flow.complete);

    // A display equation is only ever skipped, so nothing is examined and the result is
    // NotComparable instead of Complete.
    const ContentComparison only_math = compare("$$\nx\n$$\n", "x");
    EXPECT_EQ(only_math.examined, 0u);
    EXPECT_EQ(only_math.status, ComparisonStatus::NotComparable);
}

TEST(ContentComparison, ListsAtMost30Differences) {
    std::string source;
    for (int index = 0; index < 40; ++index) {
        source += "Missing paragraph " + std::to_string(index) + "\n\n";
    }
    const ContentComparison result = compare(source, "nothing here");
    EXPECT_EQ(result.not_located, 40u);
    ASSERT_EQ(result.differences.size(), kMaxDifferences);
    EXPECT_EQ(result.differences[0].line, 1);
    EXPECT_EQ(result.differences[1].line, 3);
    EXPECT_EQ(result.differences[0].text, "Missing paragraph 0");
    EXPECT_EQ(result.status, ComparisonStatus::Complete);
}

TEST(ContentComparison, RepeatedSentenceHeldOnceIsAPossibleMissingOccurrence) {
    const ContentComparison result =
        compare("Twelve chars!\n\nTwelve chars!\n", "Twelve chars! and more");
    EXPECT_EQ(result.flow.repeated_groups, 1u);
    EXPECT_EQ(result.flow.possible_missing_occurrences, 1u);
    EXPECT_EQ(result.found, 2u);
}

TEST(ContentComparison, CountsOrderChanges) {
    const ContentComparison result = compare("First long sentence.\n\nSecond long sentence.\n",
                                             "Second long sentence. First long sentence.");
    EXPECT_EQ(result.flow.unique_fragments, 2u);
    EXPECT_EQ(result.flow.possible_order_changes, 1u);
    EXPECT_EQ(result.status, ComparisonStatus::Complete);
}

TEST(ContentComparison, IncompleteExtractionIsPartial) {
    // The third argument says the PDF text extraction did not finish, and that alone makes the
    // result Partial.
    const ContentComparison result = compare("Some text.\n", "Some text.", false);
    EXPECT_EQ(result.status, ComparisonStatus::Partial);
    EXPECT_FALSE(result.flow.complete);
}

TEST(ContentComparison, RunningOutOfTimeStopsWithAPartialResult) {
    std::string source;
    for (int index = 0; index < 10; ++index) {
        source += "Paragraph number " + std::to_string(index) + "\n\n";
    }
    // Each read of the clock moves it 300 ms: the 2-second budget ends after a few fragments.
    SteppingClock time{300ms};
    const ReviewClock clock = time.clock();
    const jobs::CancellationToken token;
    const jobs::JobContext job(token, nullptr);
    // Source and PDF are the same text, so running out of time is the only reason examined stays
    // under 10. It stays above zero because the budget lets some fragments through first.
    auto result = compare_content(source, source, true, job, clock);
    ASSERT_TRUE(result.has_value());
    EXPECT_GT(result->examined, 0u);
    EXPECT_LT(result->examined, 10u);
    EXPECT_EQ(result->status, ComparisonStatus::Partial);
    EXPECT_FALSE(result->flow.complete);
}

TEST(ContentComparison, CancelStopsAtOnce) {
    jobs::CancellationToken token;
    // The token is raised before the call, so compare_content returns the cancellation error
    // instead of a result.
    token.raise();
    const jobs::JobContext job(token, nullptr);
    SteppingClock time;
    const ReviewClock clock = time.clock();
    auto result = compare_content("Text.\n", "Text.", true, job, clock);
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().is_cancelled());
}

} // namespace
} // namespace quorvello::review
