#pragma once

#include "engine/render/error.h"

#include <cstdint>
#include <expected>
#include <string_view>

namespace quorvello::render {

/// Limits every Markdown document must fit (binary units).
inline constexpr std::uint64_t kMaxDocumentBytes = 8 * 1'048'576ULL;
inline constexpr std::uint64_t kMaxTextBytes = 1'048'576;
inline constexpr std::uint64_t kMaxFigureBytes = 6 * 1'048'576ULL;
inline constexpr std::uint64_t kMaxFigurePixels = 64'000'000;
inline constexpr std::uint64_t kMaxFigures = 100;

/// How a document's bytes divide into text and embedded figures.
/// JSON names: `bytes`, `textBytes`, `imageBytes`.
struct BudgetResult {
    /// UTF-8 length of the whole text.
    std::uint64_t bytes = 0;
    /// `bytes` minus the figure sources.
    std::uint64_t text_bytes = 0;
    /// Sum of the lengths of the figure sources (characters of their data URLs).
    std::uint64_t image_bytes = 0;

    bool operator==(const BudgetResult &) const = default;
};

/// The document budget check on `text` (UTF-8). A text of at most 1 MiB without
/// "data:image/" is answered without parsing. Otherwise the text is parsed in the dialect
/// without math, and every figure (a paragraph made of exactly one image on one source line,
/// written inline as `](source`, whose source is a PNG or JPEG data URL passing the embedded
/// image check) counts towards the figure budget. Fails with the user-facing sentence of the
/// first limit broken, or with the embedded image check's own sentence for a bad figure.
/// Pure: no files, no state, safe to call from any thread.
std::expected<BudgetResult, Error> check_document_budget(std::string_view text);

} // namespace quorvello::render
