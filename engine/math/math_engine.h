#pragma once

#include "engine/math/equations.h"
#include "engine/math/typesetter.h"

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace quorvello::math {

/// The program's typesetter, built from the bundled MathJax script (the asset-table bytes of
/// `/math/mathjax.js`). Each thread that typesets gets its own JavaScriptCore machine and
/// context, made on that thread's first call and kept until the thread ends or the engine is
/// gone; nothing is loaded before the first call. Every member is safe to call from any
/// thread at any time; calls on one thread run one at a time.
class MathEngine {
public:
    /// Keeps the typesetter script (UTF-8 JavaScript source). Loads nothing yet.
    explicit MathEngine(std::string script);
    ~MathEngine();
    MathEngine(const MathEngine &) = delete;
    MathEngine &operator=(const MathEngine &) = delete;

    /// Loads this thread's typesetter when it is not loaded yet; fails with `unavailable`
    /// when the script does not run.
    [[nodiscard]] std::expected<void, TypesetError> load() const;

    /// Whether this thread's typesetter is loaded (a failed load counts as not loaded).
    [[nodiscard]] bool loaded() const;

    /// See `Typesetter::svg`. Loads this thread's typesetter first when needed.
    [[nodiscard]] std::expected<std::string, TypesetError>
    svg(std::string_view tex, Display display, double em_size) const;

    /// See `Typesetter::mathml_tree`. Loads this thread's typesetter first when needed.
    [[nodiscard]] std::expected<std::string, TypesetError> mathml_tree(std::string_view tex,
                                                                       Display display) const;

    /// The script this engine was built from; shared by every thread's context.
    struct Source;

private:
    [[nodiscard]] std::expected<Typesetter *, TypesetError> this_thread_typesetter() const;

    std::shared_ptr<const Source> m_source;
};

} // namespace quorvello::math
