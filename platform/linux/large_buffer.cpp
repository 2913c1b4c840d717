#include "platform/memory/large_buffer.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>

#include <sys/mman.h>

namespace quorvello::platform {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Requests from this size up are whole mappings of their own, kept for reuse: the C library
// maps them fresh every time, however its heap policy is set.
constexpr std::size_t kLargeBytes = std::size_t{32} << 20;
// How much freed memory is kept for reuse: a few blocks, a bounded total.
constexpr std::size_t kKeptBlocks = 16;
constexpr std::size_t kKeptBytes = std::size_t{512} << 20;

std::size_t mapped_size(std::size_t bytes) {
    return (bytes + kHugePage - 1) & ~(kHugePage - 1);
}

void *map_block(std::size_t size) {
    // Over-map by one huge page and trim, so the block starts on a huge-page boundary.
    void *mapping = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) {
        throw std::bad_alloc();
    }
    const auto start = reinterpret_cast<std::uintptr_t>(mapping);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned > start) {
        ::munmap(mapping, aligned - start);
    }
    const std::uintptr_t tail = aligned + size;
    if (start + size + kHugePage > tail) {
        ::munmap(reinterpret_cast<void *>(tail), start + size + kHugePage - tail);
    }
    void *block = reinterpret_cast<void *>(aligned);
    ::madvise(block, size, MADV_HUGEPAGE);
    return block;
}

// Freed blocks kept for reuse, oldest first. Shared by every thread: a document parsed on
// one thread is often freed on another.
class KeptBlocks {
public:
    // A kept block of exactly `size` bytes, cut from the smallest one that is at most twice
    // that; null when none fits.
    void *take(std::size_t size) {
        const std::lock_guard lock(m_mutex);
        std::size_t best = m_count;
        for (std::size_t i = 0; i < m_count; ++i) {
            const std::size_t kept = m_blocks[i].size;
            if (kept >= size && kept <= 2 * size &&
                (best == m_count || kept < m_blocks[best].size)) {
                best = i;
            }
        }
        if (best == m_count) {
            return nullptr;
        }
        const Block block = remove(best);
        if (block.size > size) {
            ::munmap(static_cast<char *>(block.data) + size, block.size - size);
        }
        return block.data;
    }

    // Keeps a freed block, lending its pages back to the kernel; the oldest blocks go when
    // there is no room.
    void keep(void *data, std::size_t size) noexcept {
        if (size > kKeptBytes) {
            ::munmap(data, size);
            return;
        }
        ::madvise(data, size, MADV_FREE);
        const std::lock_guard lock(m_mutex);
        while (m_count == kKeptBlocks || m_bytes + size > kKeptBytes) {
            const Block oldest = remove(0);
            ::munmap(oldest.data, oldest.size);
        }
        m_blocks[m_count++] = Block{data, size};
        m_bytes += size;
    }

private:
    struct Block {
        void *data = nullptr;
        std::size_t size = 0;
    };

    Block remove(std::size_t index) noexcept {
        const Block block = m_blocks[index];
        for (std::size_t i = index + 1; i < m_count; ++i) {
            m_blocks[i - 1] = m_blocks[i];
        }
        --m_count;
        m_bytes -= block.size;
        return block;
    }

    std::mutex m_mutex;
    std::array<Block, kKeptBlocks> m_blocks{};
    std::size_t m_count = 0;
    std::size_t m_bytes = 0;
};

KeptBlocks &kept_blocks() {
    // Never destroyed: buffers may be freed during static destruction.
    static auto *blocks = new KeptBlocks();
    return *blocks;
}

class LargeBufferMemory final : public std::pmr::memory_resource {
    void *do_allocate(std::size_t bytes, std::size_t alignment) override {
        if (alignment <= alignof(std::max_align_t)) {
            return allocate_large(bytes);
        }
        return ::operator new(bytes, std::align_val_t(alignment));
    }
    void do_deallocate(void *data, std::size_t bytes, std::size_t alignment) override {
        if (alignment <= alignof(std::max_align_t)) {
            deallocate_large(data, bytes);
            return;
        }
        ::operator delete(data, std::align_val_t(alignment));
    }
    [[nodiscard]] bool do_is_equal(const std::pmr::memory_resource &other) const noexcept override {
        return this == &other;
    }
};

} // namespace

void *allocate_large(std::size_t bytes) {
    if (bytes < kLargeBytes) {
        void *data = ::operator new(bytes);
        advise_huge_pages(data, bytes);
        return data;
    }
    const std::size_t size = mapped_size(bytes);
    if (void *block = kept_blocks().take(size)) {
        return block;
    }
    return map_block(size);
}

void deallocate_large(void *data, std::size_t bytes) noexcept {
    if (data == nullptr) {
        return;
    }
    if (bytes < kLargeBytes) {
        ::operator delete(data);
        return;
    }
    kept_blocks().keep(data, mapped_size(bytes));
}

std::pmr::memory_resource *large_buffer_memory() noexcept {
    static LargeBufferMemory memory;
    return &memory;
}

void advise_huge_pages(void *data, std::size_t bytes) noexcept {
    if (data == nullptr || bytes < 2 * kHugePage) {
        return;
    }
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (start + bytes) & ~(kHugePage - 1);
    if (last > first) {
        ::madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
    }
}

} // namespace quorvello::platform
