#pragma once

#include <cstddef>
#include <memory_resource>

namespace quorvello::platform {

/// Memory for large buffers (token lists, inline-token arenas, table rows). From 32 MiB up,
/// the sizes the C library always maps fresh, a buffer is whole 2 MiB pages mapped with the
/// huge-page advice; a freed one is not unmapped but lent back to the kernel (`MADV_FREE`)
/// and kept, a few at most, for the next buffer that fits. The preview re-parses the same
/// text on every edit, and reusing pages that are still mapped saves the kernel faulting in
/// and zeroing a hundred megabytes each time on dense documents. The kernel takes the lent
/// pages back whenever it needs them. Smaller sizes come from the ordinary heap, with the
/// huge-page advice from 4 MiB.
[[nodiscard]] void *allocate_large(std::size_t bytes);
/// Gives back a block from allocate_large(); `bytes` is the size it was asked for.
void deallocate_large(void *data, std::size_t bytes) noexcept;

/// A standard allocator over allocate_large(), for vectors that grow large.
template <class T> struct LargeBufferAllocator {
    using value_type = T;

    LargeBufferAllocator() noexcept = default;
    template <class U>
    explicit LargeBufferAllocator(const LargeBufferAllocator<U> & /*other*/) noexcept {}

    [[nodiscard]] T *allocate(std::size_t count) {
        return static_cast<T *>(allocate_large(count * sizeof(T)));
    }
    void deallocate(T *data, std::size_t count) noexcept {
        deallocate_large(data, count * sizeof(T));
    }

    friend bool operator==(LargeBufferAllocator, LargeBufferAllocator) noexcept { return true; }
};

/// A memory resource over allocate_large(): the upstream of the arenas that grow to tens of
/// megabytes on dense inputs.
[[nodiscard]] std::pmr::memory_resource *large_buffer_memory() noexcept;

/// Asks the kernel to back the whole 2 MiB pages inside `[data, data + bytes)` with
/// transparent huge pages, for large buffers that come from the ordinary heap. Buffers
/// under 4 MiB are left alone. Only advice: nothing changes if the kernel declines.
void advise_huge_pages(void *data, std::size_t bytes) noexcept;

/// Reserves room for `count` elements in `container` (a string or vector on the ordinary
/// heap), advising huge pages when the storage is large.
template <class Container> void reserve_large(Container &container, std::size_t count) {
    container.reserve(count);
    advise_huge_pages(container.data(), container.capacity() * sizeof(*container.data()));
}

} // namespace quorvello::platform
