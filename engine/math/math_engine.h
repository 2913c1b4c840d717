#pragma once

#include "engine/math/equations.h"
#include "engine/math/typesetter.h"

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace quorvello::math {

class HelperThread;

/// Whether batches may use the engine's helper thread.
enum class BatchHelper {
    WhenWarm, ///< a second thread joins batches once its own typesetter has warmed up
    Never,    ///< batches run on the calling thread only (one context, less memory)
};

/// The program's typesetter, built from the bundled MathJax script (the asset-table bytes at
/// `kScriptAssetPath`, engine/math/script_asset.h). Each thread that typesets gets its own
/// JavaScriptCore machine and context, made on that thread's first call and kept until the thread
/// ends or the engine is gone; nothing is loaded before the first call. Every member is safe to
/// call from any thread at any time; calls on one thread run one at a time.
class MathEngine {
public:
    /// Keeps the typesetter script (UTF-8 JavaScript source). Loads nothing yet.
    explicit MathEngine(std::string script, BatchHelper helper = BatchHelper::WhenWarm);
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

    /// Calls `typeset(i)` once for every i below `count` and returns when all calls have
    /// ended. The calls run on this thread and, once the engine's helper thread has loaded
    /// and warmed up its own typesetter, on that thread too, taking the indexes in rising
    /// order between them. The first batch of two or more calls starts the helper, which warms
    /// up meanwhile and helps from a later batch on; a batch never waits for it to warm up.
    /// With `BatchHelper::Never` every call runs on this thread.
    /// `typeset` must be safe to run on two threads at once, must use only this engine for
    /// typesetting and must not throw. Batches from several threads at once are allowed: the
    /// helper joins one of them.
    void typeset_batch(std::size_t count, const std::function<void(std::size_t)> &typeset) const;

    /// The script this engine was built from; shared by every thread's context.
    struct Source;

private:
    [[nodiscard]] std::expected<Typesetter *, TypesetError> this_thread_typesetter() const;
    [[nodiscard]] HelperThread &helper() const;

    std::shared_ptr<const Source> m_source;
    BatchHelper m_batch_helper;
    mutable std::once_flag m_helper_started;
    /// Declared last: stopped (and its typesetter gone) before anything else goes.
    mutable std::unique_ptr<HelperThread> m_helper;
};

} // namespace quorvello::math
