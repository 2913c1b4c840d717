/*
 * Turns a Review into the JSON object that the header describes, with camelCase keys. Issues are
 * copied in the order review_pdf added them, and the content object is added only when the review
 * holds a comparison. Difference texts, which are cut from the document, go through valid() first,
 * because nlohmann::json throws on invalid UTF-8 when it serialises with its default error
 * handling.
 */
#include "engine/review/review_json.h"

#include <glib.h>

#include <string>

namespace quorvello::review {
namespace {

// Returns valid text unchanged; otherwise returns a copy in which GLib replaced each invalid
// sequence with U+FFFD.
std::string valid(const std::string &text) {
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr) != FALSE) {
        return text;
    }
    gchar *made = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string out(made);
    g_free(made);
    return out;
}

nlohmann::json content_json(const ContentComparison &content) {
    nlohmann::json differences = nlohmann::json::array();
    for (const ContentDifference &difference : content.differences) {
        // The line is the 1-based source line the fragment came from, and kind is
        // fragment_kind_name's word.
        differences.push_back({{"line", difference.line},
                               {"kind", fragment_kind_name(difference.kind)},
                               {"text", valid(difference.text)}});
    }
    return {{"status", comparison_status_name(content.status)},
            {"examined", content.examined},
            {"found", content.found},
            {"notLocated", content.not_located},
            {"skipped", content.skipped},
            {"differences", std::move(differences)},
            {"flow",
             {{"complete", content.flow.complete},
              {"repeatedGroups", content.flow.repeated_groups},
              {"possibleMissingOccurrences", content.flow.possible_missing_occurrences},
              {"uniqueFragments", content.flow.unique_fragments},
              {"possibleOrderChanges", content.flow.possible_order_changes}}}};
}

} // namespace

nlohmann::json review_json(const Review &review) {
    nlohmann::json issues = nlohmann::json::array();
    for (const ReviewIssue &issue : review.issues) {
        issues.push_back({{"page", issue.page}, {"kind", issue.kind}, {"message", issue.message}});
    }
    nlohmann::json json{{"checkedPages", review.checked_pages},
                        {"totalPages", review.total_pages},
                        {"issues", std::move(issues)},
                        {"limited", review.limited},
                        {"headingChecks", review.heading_checks},
                        {"graphicsCheckedPages", review.graphics_checked_pages},
                        {"graphicsLimited", review.graphics_limited},
                        {"linkReviewLimited", review.link_review_limited},
                        {"expectedExternalLinks", review.expected_external_links},
                        {"externalLinks", review.external_links},
                        {"pagesWithExternalLinks", review.pages_with_external_links}};
    // Without a comparison the "content" key is absent, not null.
    if (review.content) {
        json["content"] = content_json(*review.content);
    }
    return json;
}

} // namespace quorvello::review
