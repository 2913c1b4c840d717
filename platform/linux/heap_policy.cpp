#include "platform/memory/heap_policy.h"

#include <malloc.h>

namespace quorvello::platform {

void settle_heap_policy() noexcept {
    constexpr int kMapThreshold = 32 << 20;
    constexpr int kTrimThreshold = 64 << 20;
    ::mallopt(M_MMAP_THRESHOLD, kMapThreshold);
    ::mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
    // One heap for every thread: a worker's own arena would hand a large request's pages back
    // to the system when it is freed (a whole secondary heap goes, whatever the trim
    // threshold), so each command's first run on each thread paid to fault them in again.
    // Small blocks still come from each thread's cache without the heap's lock.
    ::mallopt(M_ARENA_MAX, 1);
}

} // namespace quorvello::platform
