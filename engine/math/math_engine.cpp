/*
 * Gives each thread its own typesetter for an engine's script, and can share batches with one
 * lazily started helper thread. Typesetters live in a thread-local list keyed by the engine's
 * shared Source, so each thread loads one on first use and reuses it afterwards. svg, mathml_tree
 * and load all go through this_thread_typesetter. typeset_batch splits indices between the calling
 * thread and the helper.
 */
#include "engine/math/math_engine.h"

#include "engine/jobs/result.h"
#include "engine/math/helper_thread.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <vector>

namespace quorvello::math {

// Its shared_ptr identity is the key that ties thread-local entries to this engine.
struct MathEngine::Source {
    std::string script;
};

namespace {

/// This thread's typesetters, one per live engine. An entry whose engine is gone is dropped
/// on the next lookup; the rest end with the thread, on the thread that made them.
struct ThreadTypesetter {
    // Weak, so the entry expires when its engine is destroyed.
    std::weak_ptr<const MathEngine::Source> engine;
    std::unique_ptr<Typesetter> typesetter;
    /// Why the script did not load; kept so that a broken script is not run again per call.
    TypesetError failure;
};

thread_local std::vector<ThreadTypesetter> t_typesetters;

/// Typeset by the helper before it takes work: its first calls of each kind are the slow
/// ones, while the script engine compiles the typesetter's hot paths.
constexpr std::array<std::string_view, 6> kWarmUpEquations = {
    R"(\sum_{i=1}^{n} x_i^2)",
    R"(\frac{a+b}{c})",
    R"(\int_0^\infty e^{-x}\,dx)",
    R"(\begin{pmatrix} a & b \\ c & d \end{pmatrix})",
    R"(\sqrt{x^2+y^2} \le \hat{\alpha})",
    R"(\lim_{n\to\infty} \left(1+\frac{1}{n}\right)^n)",
};
constexpr int kWarmUpRounds = 8;

// Compares ownership rather than addresses, using owner_before both ways.
bool same_engine(const std::weak_ptr<const MathEngine::Source> &entry,
                 const std::shared_ptr<const MathEngine::Source> &engine) {
    return !entry.owner_before(engine) && !engine.owner_before(entry);
}

} // namespace

MathEngine::MathEngine(std::string script, BatchHelper helper)
    : m_source(std::make_shared<const Source>(Source{std::move(script)})), m_batch_helper(helper) {}

MathEngine::~MathEngine() = default;

std::expected<Typesetter *, TypesetError> MathEngine::this_thread_typesetter() const {
    // Dropping unusable typesetters makes the lookup below miss, so a fresh one is loaded.
    std::erase_if(t_typesetters, [](const ThreadTypesetter &entry) {
        return entry.engine.expired() || (entry.typesetter && !entry.typesetter->usable());
    });
    const auto found = std::ranges::find_if(t_typesetters, [this](const ThreadTypesetter &entry) {
        return same_engine(entry.engine, m_source);
    });
    if (found != t_typesetters.end()) {
        if (!found->typesetter) {
            return std::unexpected(found->failure);
        }
        return found->typesetter.get();
    }
    auto loaded = Typesetter::load(m_source->script);
    if (!loaded) {
        // A failed load is kept with a null typesetter, so later calls return the same error
        // without reloading while the engine lives.
        t_typesetters.push_back({m_source, nullptr, loaded.error()});
        return std::unexpected(std::move(loaded.error()));
    }
    t_typesetters.push_back({m_source, std::move(*loaded), {}});
    return t_typesetters.back().typesetter.get();
}

// Only this thread's list is consulted, and a cached failure counts as not loaded.
bool MathEngine::loaded() const {
    return std::ranges::any_of(t_typesetters, [this](const ThreadTypesetter &entry) {
        return entry.typesetter && same_engine(entry.engine, m_source);
    });
}

std::expected<void, TypesetError> MathEngine::load() const {
    TRY(this_thread_typesetter());
    return {};
}

std::expected<std::string, TypesetError> MathEngine::svg(std::string_view tex, Display display,
                                                         double em_size) const {
    auto typesetter = TRY(this_thread_typesetter());
    return typesetter->svg(tex, display, em_size);
}

std::expected<std::string, TypesetError> MathEngine::mathml_tree(std::string_view tex,
                                                                 Display display) const {
    auto typesetter = TRY(this_thread_typesetter());
    return typesetter->mathml_tree(tex, display);
}

HelperThread &MathEngine::helper() const {
    std::call_once(m_helper_started, [this] {
        m_helper = std::make_unique<HelperThread>([this] {
            // Runs on the helper thread, so this loads the helper's own typesetter. If loading
            // fails, the warm-up ends early and the thread still becomes warm and takes tasks.
            if (!load()) {
                return;
            }
            // 8 rounds of 6 equations make 48 svg calls whose results are discarded.
            for (int round = 0; round < kWarmUpRounds; ++round) {
                for (const std::string_view tex : kWarmUpEquations) {
                    (void)svg(tex, Display::InlineMath, 16);
                }
            }
        });
    });
    return *m_helper;
}

void MathEngine::typeset_batch(std::size_t count,
                               const std::function<void(std::size_t)> &typeset) const {
    if (count == 0) {
        return;
    }
    // Each post-increment of the shared counter hands out a distinct index, so every index below
    // count is typeset exactly once. With count 3, the caller might take 0 and 2 while the helper
    // takes 1.
    std::atomic<std::size_t> next{0};
    const auto drain = [&next, count, &typeset] {
        for (std::size_t index = next++; index < count; index = next++) {
            typeset(index);
        }
    };
    // Help is used only with WhenWarm, at least two items, and a warm, idle helper. While the
    // warm-up runs, offer refuses and the caller does all the work.
    const bool helped =
        m_batch_helper == BatchHelper::WhenWarm && count >= 2 && helper().offer(drain);
    drain();
    // drain refers to locals of this call, so the helper must finish before returning. When
    // helped, typeset is called from two threads at once.
    if (helped) {
        helper().wait();
    }
}

} // namespace quorvello::math
