/*
 * Supplies a shared polymorphic memory resource whose allocations use aligned operator new and
 * then ask the kernel for huge-page backing. advise_huge_pages trims each block inward to 2 MiB
 * boundaries.
 */
#include "engine/markdown/large_buffer.h"

#include <cstdint>
#include <new>

#include <sys/mman.h>

namespace quorvello::markdown {

void advise_huge_pages(void* data, std::size_t bytes) noexcept {
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  if (data == nullptr || bytes < 2 * kHugePage) {
    return;
  }
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  // Rounds up and down to the inner 2 MiB bounds, e.g. start 0x100000 with 6 MiB gives first
  // 0x200000 and last 0x600000, so 4 MiB is advised.
  const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (start + bytes) & ~(kHugePage - 1);
  if (last > first) {
    ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  }
}

namespace {

class HugePageMemory final : public std::pmr::memory_resource {
  void* do_allocate(std::size_t bytes, std::size_t alignment) override {
    void* data = ::operator new(bytes, std::align_val_t(alignment));
    advise_huge_pages(data, bytes);
    return data;
  }
  void do_deallocate(void* data, std::size_t /*bytes*/, std::size_t alignment) override {
    ::operator delete(data, std::align_val_t(alignment));
  }
  // Only the same instance compares equal.
  [[nodiscard]] bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
    return this == &other;
  }
};

} // namespace

std::pmr::memory_resource* huge_page_memory() noexcept {
  // A function-local static, so every caller shares one instance.
  static HugePageMemory memory;
  return &memory;
}

} // namespace quorvello::markdown
