#pragma once

#include <cstddef>
#include <memory_resource>

namespace quorvello::markdown {

/// Asks the kernel to back the whole 2 MiB pages inside `[data, data + bytes)` with
/// transparent huge pages. Token lists and HTML of pathological inputs run to tens of
/// megabytes, and faulting them in 4 KiB at a time costs more than parsing them; buffers
/// under 4 MiB are left alone. Only advice: nothing changes if the kernel declines.
void advise_huge_pages(void* data, std::size_t bytes) noexcept;

/// Reserves room for `count` elements in `container` (a vector or string), advising huge
/// pages when the storage is large.
template <class Container>
void reserve_large(Container& container, std::size_t count) {
  container.reserve(count);
  advise_huge_pages(container.data(), container.capacity() * sizeof(*container.data()));
}

/// Ordinary heap memory whose large blocks get the huge-page advice: the upstream of the
/// arenas that grow to tens of megabytes on dense inputs.
[[nodiscard]] std::pmr::memory_resource* huge_page_memory() noexcept;

} // namespace quorvello::markdown
