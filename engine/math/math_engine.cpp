#include "engine/math/math_engine.h"

#include <algorithm>
#include <vector>

namespace quorvello::math {

struct MathEngine::Source {
    std::string script;
};

namespace {

/// This thread's typesetters, one per live engine. An entry whose engine is gone is dropped
/// on the next lookup; the rest end with the thread, on the thread that made them.
struct ThreadTypesetter {
    std::weak_ptr<const MathEngine::Source> engine;
    std::unique_ptr<Typesetter> typesetter;
    /// Why the script did not load; kept so that a broken script is not run again per call.
    TypesetError failure;
};

thread_local std::vector<ThreadTypesetter> t_typesetters;

bool same_engine(const std::weak_ptr<const MathEngine::Source> &entry,
                 const std::shared_ptr<const MathEngine::Source> &engine) {
    return !entry.owner_before(engine) && !engine.owner_before(entry);
}

} // namespace

MathEngine::MathEngine(std::string script)
    : m_source(std::make_shared<const Source>(Source{std::move(script)})) {}

MathEngine::~MathEngine() = default;

std::expected<Typesetter *, TypesetError> MathEngine::this_thread_typesetter() const {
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
        t_typesetters.push_back({m_source, nullptr, loaded.error()});
        return std::unexpected(std::move(loaded.error()));
    }
    t_typesetters.push_back({m_source, std::move(*loaded), {}});
    return t_typesetters.back().typesetter.get();
}

bool MathEngine::loaded() const {
    return std::ranges::any_of(t_typesetters, [this](const ThreadTypesetter &entry) {
        return entry.typesetter && same_engine(entry.engine, m_source);
    });
}

std::expected<void, TypesetError> MathEngine::load() const {
    auto typesetter = this_thread_typesetter();
    if (!typesetter) {
        return std::unexpected(std::move(typesetter.error()));
    }
    return {};
}

std::expected<std::string, TypesetError> MathEngine::svg(std::string_view tex, Display display,
                                                         double em_size) const {
    auto typesetter = this_thread_typesetter();
    if (!typesetter) {
        return std::unexpected(std::move(typesetter.error()));
    }
    return (*typesetter)->svg(tex, display, em_size);
}

std::expected<std::string, TypesetError> MathEngine::mathml_tree(std::string_view tex,
                                                                 Display display) const {
    auto typesetter = this_thread_typesetter();
    if (!typesetter) {
        return std::unexpected(std::move(typesetter.error()));
    }
    return (*typesetter)->mathml_tree(tex, display);
}

} // namespace quorvello::math
