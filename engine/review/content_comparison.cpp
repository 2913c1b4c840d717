/*
 * Measures how much of a markdown source's text shows up in text extracted from a PDF, then checks
 * repeated and ordered text in a flow pass. Each fragment's normalized form is searched in the
 * normalized PDF text as a plain substring. Both passes poll the job every 50 steps and share one
 * deadline; running out of time marks the result partial or incomplete, while a failed job check
 * returns its error.
 */
#include "engine/review/content_comparison.h"

#include "engine/jobs/result.h"
#include "engine/review/normalized_text.h"

#include <cstring>
#include <map>
#include <optional>

namespace quorvello::review {
namespace {

/// Fragments between two looks at the job's token.
constexpr std::size_t kCheckEvery = 50;

/// Where `needle` first occurs in `haystack` at or after `from`, or npos.
std::size_t find_from(std::string_view haystack, std::string_view needle, std::size_t from) {
    // A start past the end returns npos before any pointer arithmetic.
    if (from > haystack.size()) {
        return std::string_view::npos;
    }
    const void *found =
        memmem(haystack.data() + from, haystack.size() - from, needle.data(), needle.size());
    return found == nullptr
               ? std::string_view::npos
               : static_cast<std::size_t>(static_cast<const char *>(found) - haystack.data());
}

/// One distinct normalised form of the flow check.
struct FlowForm {
    // in_source counts fragments with this form; unique_position is set only for a form written
    // once and found exactly once in the PDF.
    std::size_t in_source = 0;
    std::optional<std::size_t> unique_position;
};

} // namespace

// Complete and any value outside the enumeration both yield "complete".
std::string_view comparison_status_name(ComparisonStatus status) {
    switch (status) {
    case ComparisonStatus::Partial:
        return "partial";
    case ComparisonStatus::NotComparable:
        return "not-comparable";
    case ComparisonStatus::Complete:
        break;
    }
    return "complete";
}

std::expected<ContentComparison, jobs::Error>
compare_content(std::string_view source, std::string_view pdf_text, bool complete,
                const jobs::JobContext &job, const ReviewClock &clock,
                std::chrono::steady_clock::duration budget) {
    const Deadline deadline(clock, budget);
    const SourceFragments collected = collect_fragments(source);
    const std::string pdf = normalized_text(pdf_text);
    ContentComparison result;
    result.skipped = collected.skipped;
    bool cut_short = collected.cut_short;

    for (std::size_t index = 0; index < collected.fragments.size(); ++index) {
        // Indices 0, 50, 100 and so on poll the job; a failed check returns its error at once.
        if (index % kCheckEvery == 0) {
            TRY(job.check());
        }
        // Running out of time stops examining and marks the result cut short instead of failing.
        if (deadline.passed()) {
            cut_short = true;
            break;
        }
        const SourceFragment &fragment = collected.fragments[index];
        ++result.examined;
        if (find_from(pdf, fragment.normalized, 0) != std::string_view::npos) {
            ++result.found;
            continue;
        }
        ++result.not_located;
        // not_located keeps counting after the difference list reaches kMaxDifferences.
        if (result.differences.size() < kMaxDifferences) {
            result.differences.push_back({fragment.line, fragment.kind, fragment.text});
        }
    }

    // When neither branch applies, status keeps its initial value.
    if (result.examined == 0 && result.skipped > 0) {
        result.status = ComparisonStatus::NotComparable;
    } else if (!complete || cut_short || result.skipped > 0) {
        result.status = ComparisonStatus::Partial;
    }

    // The flow check: forms long enough to be telling, outside tables.
    std::map<std::string_view, FlowForm> forms;
    std::vector<const SourceFragment *> flow;
    // Every collected fragment is considered, examined or not, except tables and short forms; flow
    // keeps them in source order.
    for (const SourceFragment &fragment : collected.fragments) {
        if (fragment.kind == FragmentKind::Table ||
            code_point_count(fragment.normalized) < kFlowMinimumCodePoints) {
            continue;
        }
        ++forms[fragment.normalized].in_source;
        flow.push_back(&fragment);
    }
    bool flow_timed_out = false;
    std::size_t visited = 0;
    for (auto &[form, facts] : forms) {
        if (visited++ % kCheckEvery == 0) {
            TRY(job.check());
        }
        if (deadline.passed()) {
            flow_timed_out = true;
            break;
        }
        std::size_t in_pdf = 0;
        std::size_t first = std::string_view::npos;
        // Counts non-overlapping occurrences, stopping at one more than in_source, enough to tell
        // fewer, equal or more.
        for (std::size_t at = find_from(pdf, form, 0);
             at != std::string_view::npos && in_pdf <= facts.in_source;
             at = find_from(pdf, form, at + form.size())) {
            if (in_pdf == 0) {
                first = at;
            }
            ++in_pdf;
        }
        if (facts.in_source > 1) {
            ++result.flow.repeated_groups;
            // Example: a form written 3 times but found once adds 2; found 0 times adds nothing,
            // as not_located already reports it.
            if (in_pdf >= 1 && in_pdf < facts.in_source) {
                result.flow.possible_missing_occurrences += facts.in_source - in_pdf;
            }
        } else if (in_pdf == 1) {
            ++result.flow.unique_fragments;
            facts.unique_position = first;
        }
    }
    std::optional<std::size_t> previous;
    // Positions of unique forms taken in source order: 10, 40, 25 gives one change, and 25 becomes
    // the new previous.
    for (const SourceFragment *fragment : flow) {
        const auto position = forms[fragment->normalized].unique_position;
        if (!position) {
            continue;
        }
        if (previous && *position < *previous) {
            ++result.flow.possible_order_changes;
        }
        previous = position;
    }
    // Flow facts are complete only when the input was, nothing was cut short or timed out, and
    // nothing was skipped.
    result.flow.complete = complete && !cut_short && !flow_timed_out && result.skipped == 0;
    return result;
}

} // namespace quorvello::review
