#include "platform/memory/heap_policy.h"

#include <malloc.h>

namespace quorvello::platform {

void settle_heap_policy() noexcept {
    constexpr int kMapThreshold = 32 << 20;
    constexpr int kTrimThreshold = 64 << 20;
    ::mallopt(M_MMAP_THRESHOLD, kMapThreshold);
    ::mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
}

} // namespace quorvello::platform
