#pragma once

#include "engine/math/equations.h"
#include "engine/math/error.h"
#include "engine/math/math_engine.h"
#include "engine/render/preview.h"

#include <cstddef>
#include <deque>
#include <expected>
#include <mutex>
#include <optional>
#include <span>
#include <string>

namespace quorvello::jobs {
class CancellationToken;
}

namespace quorvello::math {

/// Pixels per em of preview equations.
inline constexpr double kPreviewEmPixels = 16;
/// Largest preview width or height, in pixels.
inline constexpr double kMaxPreviewPixels = 3000;
/// Longest preview SVG markup, in UTF-16 code units.
inline constexpr std::size_t kMaxPreviewSvgLength = 500'000;
/// Preview results kept for reuse.
inline constexpr std::size_t kPreviewCacheEntries = 32;

/// Earlier preview results by (TeX, display kind), the 32 stored most recently. When full, the
/// entry stored first goes; a hit does not refresh an entry. Only successes are stored.
/// Thread-safe.
class PreviewMathCache {
public:
    [[nodiscard]] std::optional<render::RenderedEquation> find(const Equation &equation) const;
    void store(const Equation &equation, const render::RenderedEquation &rendered);
    /// The stored keys, the one stored first first.
    [[nodiscard]] std::vector<Equation> keys() const;

private:
    mutable std::mutex m_mutex;
    std::deque<std::pair<Equation, render::RenderedEquation>> m_entries;
};

/// The preview form of typeset `markup` (steps after typesetting): the SVG element's markup
/// with its first `width` and `height` set in pixels (viewBox size × 0.016) and its ink
/// recoloured. Nothing without an SVG element, without a viewBox of four finite numbers with
/// positive width and height, when either size exceeds 3000 px or the element exceeds
/// 500,000 characters.
[[nodiscard]] std::optional<render::RenderedEquation> preview_from_markup(std::string_view markup);

/// Typesets one equation for the preview: 16 px per em, the SVG element's markup with its
/// first `width` and `height` set in pixels (viewBox size × 0.016) and its ink recoloured.
/// Nothing when the guard refuses it, typesetting fails, the viewBox is not four finite
/// numbers with positive width and height, either size exceeds 3000 px or the markup
/// exceeds 500,000 characters. Does not use the cache.
[[nodiscard]] std::optional<render::RenderedEquation> preview_equation(const MathEngine &engine,
                                                                       const Equation &equation);

/// The preview's math map for `equations` (as `equations_in` gives them): each equation from
/// the cache or typeset and stored, keyed by its TeX. Equations that fail are absent.
/// Fails only when the typesetter cannot be loaded, or with "Conversion cancelled." once
/// `cancel` (when given) is raised; the token is checked before each equation.
[[nodiscard]] std::expected<render::MathMap, Error>
render_preview_math(std::span<const Equation> equations, const MathEngine &engine,
                    PreviewMathCache &cache, const jobs::CancellationToken *cancel = nullptr);

/// Fills `request.math` before the preview renders: when `preview` is set, the text holds a
/// "$" and it passes the document budget check, the map is replaced by the rendering of the
/// text's equations (`equations_in`, at most 128). Any failure leaves the map as it was. The
/// typesetter is never loaded for a text without a "$".
void fill_preview_math(render::PreviewRequest &request, const MathEngine &engine,
                       PreviewMathCache &cache, const jobs::CancellationToken *cancel = nullptr);

} // namespace quorvello::math
