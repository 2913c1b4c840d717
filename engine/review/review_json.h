#pragma once

#include "engine/review/layout_review.h"

#include <nlohmann/json.hpp>

namespace quorvello::review {

/// The review as the page and the saved report read it: `checkedPages`, `totalPages`, `issues`
/// ({`page`, `kind`, `message`}), `limited`, `headingChecks`, `graphicsCheckedPages`,
/// `graphicsLimited`, `linkReviewLimited`, `expectedExternalLinks`, `externalLinks`,
/// `pagesWithExternalLinks` and, once present, `content` ({`status`, `examined`, `found`,
/// `notLocated`, `skipped`, `differences` ({`line`, `kind`, `text`}), `flow` ({`complete`,
/// `repeatedGroups`, `possibleMissingOccurrences`, `uniqueFragments`,
/// `possibleOrderChanges`})}). Texts taken from the document are made valid UTF-8.
[[nodiscard]] nlohmann::json review_json(const Review &review);

} // namespace quorvello::review
