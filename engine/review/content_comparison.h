#pragma once

#include "engine/jobs/error.h"
#include "engine/jobs/job_context.h"
#include "engine/review/review_clock.h"
#include "engine/review/source_fragments.h"

#include <chrono>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace quorvello::review {

/// A fragment of the source that the PDF's text does not contain.
struct ContentDifference {
    int line = 1;
    FragmentKind kind = FragmentKind::Text;
    std::string text;
};

/// Whether the fragments that should appear once or several times do so, in order.
struct FlowCheck {
    bool complete = false;
    std::size_t repeated_groups = 0;
    std::size_t possible_missing_occurrences = 0;
    std::size_t unique_fragments = 0;
    std::size_t possible_order_changes = 0;
};

enum class ComparisonStatus { Complete, Partial, NotComparable };

/// "complete", "partial" or "not-comparable".
[[nodiscard]] std::string_view comparison_status_name(ComparisonStatus status);

/// The content comparison of one review.
struct ContentComparison {
    ComparisonStatus status = ComparisonStatus::Complete;
    std::size_t examined = 0;
    std::size_t found = 0;
    std::size_t not_located = 0;
    std::size_t skipped = 0;
    /// The first 30 fragments not located, in source order.
    std::vector<ContentDifference> differences;
    FlowCheck flow;
};

/// Most differences listed.
inline constexpr std::size_t kMaxDifferences = 30;
/// Fragments shorter than this (normalised, in code points) are left out of the flow check.
inline constexpr std::size_t kFlowMinimumCodePoints = 12;
/// The comparison's time budget, flow check included.
inline constexpr std::chrono::seconds kComparisonBudget{2};

/// Compares the fragments of `source` (collect_fragments) with `pdf_text`, the text extracted
/// from the PDF. `complete` says whether every page's text was extracted. A fragment is found
/// when its normalised form occurs in the normalised PDF text. The fragments and the flow check
/// share one budget of `budget` on `clock`; running out stops the comparison (it is then
/// partial) but never fails it. `job`'s token is checked every 50 fragments: a raised token
/// fails with its error.
[[nodiscard]] std::expected<ContentComparison, jobs::Error>
compare_content(std::string_view source, std::string_view pdf_text, bool complete,
                const jobs::JobContext &job, const ReviewClock &clock,
                std::chrono::steady_clock::duration budget = kComparisonBudget);

} // namespace quorvello::review
