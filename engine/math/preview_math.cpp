/*
 * Produces the preview's equation images. `preview_equation` typesets one equation to SVG at 16 px
 * per em, and `preview_from_markup` sizes, bounds and recolours the result. `PreviewMathCache`
 * keeps recent successes in a mutex-guarded deque ordered by store time. `render_preview_math`
 * finds cache misses, loads the engine, typesets the misses in one batch across the engine's
 * threads into per-index slots, then walks the equations in order doing every cache lookup and
 * store. `fill_preview_math` is the entry point for a preview request.
 */
#include "engine/math/preview_math.h"

#include "engine/jobs/cancellation_token.h"
#include "engine/math/equation_guard.h"
#include "engine/math/svg_markup.h"
#include "engine/render/budget.h"
#include "engine/text/utf16.h"

#include <algorithm>

namespace quorvello::math {
namespace {

// 16 / 1000 = 0.016 px per viewBox unit, so a viewBox width of 2500 gives 40 px.
constexpr double kPreviewPixelsPerUnit = kPreviewEmPixels / 1000;

} // namespace

// Linear scan over at most 32 entries. A copy is returned so that it outlives the lock.
std::optional<render::RenderedEquation> PreviewMathCache::find(const Equation &equation) const {
    const std::lock_guard lock(m_mutex);
    const auto found = std::ranges::find_if(
        m_entries, [&equation](const auto &entry) { return entry.first == equation; });
    if (found == m_entries.end()) {
        return std::nullopt;
    }
    return found->second;
}

void PreviewMathCache::store(const Equation &equation, const render::RenderedEquation &rendered) {
    const std::lock_guard lock(m_mutex);
    const auto found = std::ranges::find_if(
        m_entries, [&equation](const auto &entry) { return entry.first == equation; });
    if (found != m_entries.end()) {
        // Another thread stored it meanwhile; the equation keeps its place in line.
        found->second = rendered;
        return;
    }
    // The deque never grows past `kPreviewCacheEntries`, so equality is enough to detect a full
    // cache; the entry stored first is dropped.
    if (m_entries.size() == kPreviewCacheEntries) {
        m_entries.pop_front();
    }
    m_entries.emplace_back(equation, rendered);
}

std::vector<Equation> PreviewMathCache::keys() const {
    const std::lock_guard lock(m_mutex);
    std::vector<Equation> keys;
    for (const auto &entry : m_entries) {
        keys.push_back(entry.first);
    }
    return keys;
}

std::optional<render::RenderedEquation> preview_from_markup(std::string_view markup) {
    const auto element = svg_element(markup);
    if (!element) {
        return std::nullopt;
    }
    const auto box = view_box(*element);
    // Missing, zero or negative sizes are rejected before scaling.
    if (!box || box->width <= 0 || box->height <= 0) {
        return std::nullopt;
    }
    const double width = box->width * kPreviewPixelsPerUnit;
    const double height = box->height * kPreviewPixelsPerUnit;
    // Length is measured in UTF-16 code units of the element, not in bytes.
    if (width > kMaxPreviewPixels || height > kMaxPreviewPixels ||
        text::utf16_length(*element) > kMaxPreviewSvgLength) {
        return std::nullopt;
    }
    render::RenderedEquation rendered{std::string(*element), width, height};
    replace_first_attribute(rendered.svg, "width",
                            format_number(std::min(width, kMaxPreviewPixels)) + "px");
    replace_first_attribute(rendered.svg, "height",
                            format_number(std::min(height, kMaxPreviewPixels)) + "px");
    recolour_ink(rendered.svg);
    return rendered;
}

std::optional<render::RenderedEquation> preview_equation(const MathEngine &engine,
                                                         const Equation &equation) {
    if (equation_refused(equation.tex)) {
        return std::nullopt;
    }
    const auto markup = engine.svg(equation.tex, equation.display, kPreviewEmPixels);
    if (!markup) {
        return std::nullopt;
    }
    return preview_from_markup(*markup);
}

namespace {

/// Preview results typeset ahead of the in-order pass, by index into the request.
struct Prepared {
    /// Whether the equation was typeset ahead (successfully or not).
    std::vector<char> done;
    std::vector<std::optional<render::RenderedEquation>> rendered;
};

/// Typesets, on the engine's threads, every equation that the cache lacks now; the in-order
/// pass then only stores and looks up.
Prepared prepare_misses(std::span<const Equation> equations, const std::vector<std::size_t> &misses,
                        const MathEngine &engine, const jobs::CancellationToken *cancel) {
    // `char` rather than `bool`, because `std::vector<bool>` packs bits and concurrent writes to
    // different indexes would race.
    Prepared prepared{std::vector<char>(equations.size(), 0),
                      std::vector<std::optional<render::RenderedEquation>>(equations.size())};
    // Each call writes only the slot `misses[k]`, and these indexes are distinct, so no lock is
    // needed. A call skipped by cancellation leaves `done` at 0.
    engine.typeset_batch(misses.size(), [&](std::size_t k) {
        if (cancel != nullptr && cancel->is_raised()) {
            return;
        }
        const std::size_t index = misses[k];
        prepared.rendered[index] = preview_equation(engine, equations[index]);
        prepared.done[index] = 1;
    });
    return prepared;
}

} // namespace

std::expected<render::MathMap, Error> render_preview_math(std::span<const Equation> equations,
                                                          const MathEngine &engine,
                                                          PreviewMathCache &cache,
                                                          const jobs::CancellationToken *cancel) {
    // Misses are taken as of this moment; refused equations and cache hits are left out.
    std::vector<std::size_t> misses;
    for (std::size_t index = 0; index < equations.size(); ++index) {
        if (!equation_refused(equations[index].tex) && !cache.find(equations[index])) {
            misses.push_back(index);
        }
    }
    if (!misses.empty()) {
        // The engine is loaded only when something needs typesetting, and a failed load fails the
        // whole map.
        if (auto ready = engine.load(); !ready) {
            return std::unexpected(Error{std::string(kUnsupportedEquation)});
        }
    }
    Prepared prepared = prepare_misses(equations, misses, engine, cancel);
    // The cache sees exactly the lookups and stores of one equation after the other; only
    // the typesetting itself ran ahead.
    render::MathMap map;
    for (std::size_t index = 0; index < equations.size(); ++index) {
        const Equation &equation = equations[index];
        // Cancellation is checked per equation; returning here discards the map built so far.
        if (cancel != nullptr && cancel->is_raised()) {
            return std::unexpected(Error::cancelled());
        }
        if (equation_refused(equation.tex)) {
            continue;
        }
        // Looks up again, because an earlier equal equation in this pass, or another thread, may
        // have stored the result since the scan. If index 2 and index 5 hold the same equation, 5
        // hits what 2 stored, and its prepared result goes unused.
        if (auto cached = cache.find(equation)) {
            map.insert_or_assign(equation.tex, std::move(*cached));
            continue;
        }
        // A done slot is final even when empty, so a failed typeset is not retried. A slot not
        // done was skipped or was a hit that has since been evicted, so it is typeset here on this
        // thread.
        std::optional<render::RenderedEquation> rendered = prepared.done[index] != 0
                                                               ? std::move(prepared.rendered[index])
                                                               : preview_equation(engine, equation);
        if (rendered) {
            cache.store(equation, *rendered);
            // Keyed by TeX alone: a later equation with the same TeX and a different display
            // replaces the earlier one.
            map.insert_or_assign(equation.tex, std::move(*rendered));
        }
    }
    return map;
}

void fill_preview_math(render::PreviewRequest &request, const MathEngine &engine,
                       PreviewMathCache &cache, const jobs::CancellationToken *cancel) {
    // Cheap checks run before `equations_in`, so a text without "$" never loads the typesetter.
    if (!request.preview || request.text.find('$') == std::string::npos ||
        !render::check_document_budget(request.text)) {
        return;
    }
    const std::vector<Equation> equations = equations_in(request.text);
    if (auto map = render_preview_math(equations, engine, cache, cancel)) {
        request.math = std::move(*map);
    }
}

} // namespace quorvello::math
