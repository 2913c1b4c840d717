// Large buffers: whole huge pages, and freed blocks handed out again instead of fresh ones.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>

#include "platform/memory/large_buffer.h"

namespace quorvello::platform {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

// Sizes no other test uses, so that a kept block of theirs is never the one handed out.
constexpr std::size_t kOddSize = 77 * kMiB + 1;

bool on_huge_page_boundary(const void *data) {
    return reinterpret_cast<std::uintptr_t>(data) % (2 * kMiB) == 0;
}

TEST(LargeBuffer, AFreedBlockServesTheNextRequestOfItsSize) {
    auto *first = static_cast<unsigned char *>(allocate_large(kOddSize));
    ASSERT_TRUE(on_huge_page_boundary(first));
    std::memset(first, 0xAB, kOddSize);
    deallocate_large(first, kOddSize);

    auto *again = static_cast<unsigned char *>(allocate_large(kOddSize));
    EXPECT_EQ(again, first);
    // The whole block is writable again, to its last byte.
    std::memset(again, 0x11, kOddSize);
    EXPECT_EQ(again[kOddSize - 1], 0x11);
    deallocate_large(again, kOddSize);
}

TEST(LargeBuffer, ABlockUpToTwiceTheSizeIsCutToIt) {
    // Above twice the other tests' sizes, so that only this test's block fits.
    constexpr std::size_t kLarger = 251 * kMiB;
    constexpr std::size_t kSmaller = 161 * kMiB;
    void *larger = allocate_large(kLarger);
    deallocate_large(larger, kLarger);
    auto *cut = static_cast<unsigned char *>(allocate_large(kSmaller));
    EXPECT_EQ(cut, larger);
    cut[0] = 1;
    cut[kSmaller - 1] = 1;
    deallocate_large(cut, kSmaller);
    // The cut block is kept at its new size.
    void *reused = allocate_large(kSmaller);
    EXPECT_EQ(reused, larger);
    deallocate_large(reused, kSmaller);
}

TEST(LargeBuffer, BlocksMoveBetweenThreads) {
    // A document parsed on one thread is often freed on another.
    constexpr std::size_t kSize = 53 * kMiB;
    void *block = nullptr;
    std::thread([&] { block = allocate_large(kSize); }).join();
    std::memset(block, 0x33, kSize);
    deallocate_large(block, kSize);
    void *reused = nullptr;
    std::thread([&] { reused = allocate_large(kSize); }).join();
    EXPECT_EQ(reused, block);
    deallocate_large(reused, kSize);
}

TEST(LargeBuffer, MemoryResourceHandsOutAlignedBlocksOfEverySize) {
    std::pmr::memory_resource *memory = large_buffer_memory();
    for (const std::size_t size : {std::size_t{64}, 64 * kMiB / 1024, kMiB, 9 * kMiB + 3}) {
        void *data = memory->allocate(size, 64);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(data) % 64, 0U) << size;
        std::memset(data, 0x44, size);
        memory->deallocate(data, size, 64);
    }
}

} // namespace
} // namespace quorvello::platform
