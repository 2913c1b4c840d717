#pragma once

#include <memory_resource>

namespace quorvello::markdown {

/// Makes `children_memory()` answer `memory` on this thread while the scope lives; scopes
/// nest. The parser opens one around emitting a document's tokens.
class ChildrenMemoryScope {
public:
    explicit ChildrenMemoryScope(std::pmr::memory_resource *memory) noexcept;
    ~ChildrenMemoryScope();
    ChildrenMemoryScope(const ChildrenMemoryScope &) = delete;
    ChildrenMemoryScope &operator=(const ChildrenMemoryScope &) = delete;

private:
    std::pmr::memory_resource *m_previous;
};

} // namespace quorvello::markdown
