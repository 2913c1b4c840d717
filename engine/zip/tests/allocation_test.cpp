// Memory stays bounded by the inflated limits whatever the compression ratio: every
// allocation of this test binary is counted, and the peak during a read is compared.

#include "engine/zip/package_reader.h"

#include "engine/zip/tests/zip_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <ostream>

namespace {

// g_live is the number of bytes currently allocated through the replaced operator new; g_peak is
// the highest g_live since it was last reset.
std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};
// Each block is prefixed with one max_align_t-sized header that holds the requested size. This
// keeps malloc's alignment and lets counted_free subtract the right amount. With an alignment of
// 16, new(100) mallocs 116 bytes and returns block + 16.
constexpr std::size_t kHeader = alignof(std::max_align_t);

void *counted_allocate(std::size_t size) {
    void *block = std::malloc(size + kHeader);
    if (block == nullptr) {
        // A replacement operator new must throw on failure rather than return null.
        throw std::bad_alloc();
    }
    *static_cast<std::size_t *>(block) = size;
    // fetch_add returns the old total, so adding size gives the new live count.
    const std::size_t live = g_live.fetch_add(size) + size;
    std::size_t peak = g_peak.load();
    // Raises g_peak only when live is higher. A failed compare_exchange_weak reloads peak, so a
    // larger peak stored by another thread ends the loop.
    while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
    }
    return static_cast<char *>(block) + kHeader;
}

void counted_free(void *pointer) {
    // Deleting null must do nothing.
    if (pointer == nullptr) {
        return;
    }
    void *block = static_cast<char *>(pointer) - kHeader;
    g_live.fetch_sub(*static_cast<std::size_t *>(block));
    std::free(block);
}

} // namespace

// These replacements count every scalar allocation and release in the binary. The default array
// forms forward to them.
void *operator new(std::size_t size) {
    return counted_allocate(size);
}
void operator delete(void *pointer) noexcept {
    counted_free(pointer);
}
// The sized form ignores its argument and reads the size from the block header instead.
void operator delete(void *pointer, std::size_t) noexcept {
    counted_free(pointer);
}

namespace quorvello::zip {
namespace {

using namespace fixture;

/// Peak bytes allocated above what was live when the read started.
std::size_t peak_during(const std::function<void()> &work) {
    const std::size_t before = g_live.load();
    // Resetting g_peak to the current live count makes the result the growth above the baseline,
    // not the absolute peak.
    g_peak.store(before);
    work();
    return g_peak.load() - before;
}

struct BombCase {
    const char *name;
    bool docx;
    std::function<Bytes()> build;
    // The inflated limit, in bytes, of the profile that should refuse the case; the bound below is
    // derived from it.
    std::size_t limit;
};

void PrintTo(const BombCase &c, std::ostream *os) {
    *os << c.name;
}

class ReadMemoryTest : public ::testing::TestWithParam<BombCase> {};

TEST_P(ReadMemoryTest, StaysWithinTheInflatedLimit) {
    const BombCase &c = GetParam();
    const Bytes bytes = c.build();
    bool refused = false;
    const std::size_t peak = peak_during([&] {
        const auto result = c.docx ? docx_parts(bytes) : office_parts(bytes, OfficeKind::Xlsx);
        refused = !result.has_value();
    });
    // Every case exceeds a limit, so the read must fail and must also stay within the memory
    // bound.
    EXPECT_TRUE(refused);
    // A part grows by doubling, so while it is copied the old and new buffers both exist: at
    // most twice the limit, plus the inflater's window and state. Never the bomb's size.
    EXPECT_LE(peak, 2 * c.limit + 128 * 1024) << "peak " << peak;
}

Bytes zeros(std::size_t size) {
    return Bytes(size, 0);
}

RawEntry declared_small(RawEntry entry) {
    // The local header claims 100 bytes, so the limit has to hold on the bytes actually inflated,
    // not on the declared size.
    entry.header_uncompressed = 100;
    return entry;
}

INSTANTIATE_TEST_SUITE_P(
    ZipMemory, ReadMemoryTest,
    ::testing::Values(
        BombCase{"DocxBombUnderSmallDeclaredSize", true,
                 [] {
                     // 16 MiB of zeros against a 1 MiB limit.
                     return build_archive(
                         {stored("[Content_Types].xml", "<Types/>"),
                          declared_small(deflated("word/document.xml", zeros(16 << 20)))});
                 },
                 1 << 20},
        BombCase{"DocxBombBehindDescriptor", true,
                 [] {
                     // The same bomb, with its sizes carried in a data descriptor.
                     return build_archive(
                         {stored("[Content_Types].xml", "<Types/>"),
                          with_descriptor(deflated("word/document.xml", zeros(16 << 20)),
                                          Descriptor::Signed)});
                 },
                 1 << 20},
        BombCase{"DocxFivePartsOverTheTotal", true,
                 [] {
                     // Five parts of 300,000 bytes each stay under 1,048,576 bytes, but together
                     // they make 1,500,000, so only the total can refuse them.
                     const Bytes part(300'000, 'a');
                     return build_archive({deflated("[Content_Types].xml", part),
                                           deflated("word/document.xml", part),
                                           deflated("word/styles.xml", part),
                                           deflated("word/numbering.xml", part),
                                           deflated("word/_rels/document.xml.rels", part)});
                 },
                 1 << 20},
        BombCase{"OfficeSheetsOverTheTotal", false,
                 [] {
                     // Two sheets of 8 MiB of zeros each, both declared as 100 bytes, against a 4
                     // MiB limit.
                     std::vector<RawEntry> entries{stored("xl/workbook.xml", "<workbook/>")};
                     for (int i = 1; i <= 2; ++i) {
                         entries.push_back(declared_small(deflated(
                             "xl/worksheets/sheet" + std::to_string(i) + ".xml", zeros(8 << 20))));
                     }
                     return build_archive(entries);
                 },
                 4 << 20}),
    [](const ::testing::TestParamInfo<BombCase> &param) { return param.param.name; });

} // namespace
} // namespace quorvello::zip
