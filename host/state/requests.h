#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <span>

namespace quorvello::host {

/// A document handed to the program, waiting for the Writer to accept or decline it.
struct OpenRequest {
    std::uint64_t id;
    std::filesystem::path path;
};

/// The queue of documents waiting to be opened (at most kMaxQueuedRequests).
struct Requests {
    static constexpr std::size_t kMaxQueuedRequests = 8;

    std::deque<OpenRequest> queue;
    std::uint64_t last_id = 0;

    /// Queues each path whose extension is accepted, while there is room and no queued
    /// request has an equal path; others are dropped. Ids are never reused.
    void enqueue(std::span<const std::filesystem::path> paths);
};

} // namespace quorvello::host
