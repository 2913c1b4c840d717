#pragma once

namespace quorvello::platform {

/// Fixes the C library's heap policy for a long-running process that handles multi-megabyte
/// buffers: every thread allocates from one heap, blocks under 32 MiB come from it, and up to
/// 64 MiB of freed heap is kept.
/// That is where the C library's own adaptive policy ends up after the first large buffer
/// is freed; fixing it from the start makes every request reuse warm heap pages instead of
/// depending on which buffer happened to be freed first (otherwise a 2 MiB reply can be
/// mapped fresh, faulted in and zeroed on every request). Call once, first thing in `main`.
void settle_heap_policy() noexcept;

} // namespace quorvello::platform
