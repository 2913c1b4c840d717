/*
 * Adds document paths to the open-request queue, skipping those with an extension it does not
 * accept, those beyond the queue's limit and those with a path that is already queued, and gives
 * each path it adds a fresh id.
 */
#include "host/state/requests.h"

#include "host/command_line.h"

#include <algorithm>

namespace quorvello::host {

void Requests::enqueue(std::span<const std::filesystem::path> paths) {
    for (const std::filesystem::path &path : paths) {
        if (!is_document_path(path) || queue.size() >= kMaxQueuedRequests) {
            continue;
        }
        // path::operator== compares component by component.
        if (std::ranges::any_of(queue,
                                [&](const OpenRequest &queued) { return queued.path == path; })) {
            continue;
        }
        // Pre-increment gives the first request id 1.
        queue.push_back({++last_id, path});
    }
}

} // namespace quorvello::host
