/*
 * Checks the Requests queue. It covers which paths enqueue accepts, that ids only increase and are
 * never reused, that duplicate paths are dropped, and that at most kMaxQueuedRequests are held.
 */
#include "host/state/requests.h"

#include <gtest/gtest.h>

namespace quorvello::host {
namespace {

TEST(Requests, QueuesAcceptedPathsWithIncreasingIds) {
    Requests requests;
    const std::vector<std::filesystem::path> paths{"/d/a.md", "/d/b.png", "/d/c.txt"};
    requests.enqueue(paths);
    // One of the three paths is not accepted; only queued paths take an id, so last_id stops at 2.
    ASSERT_EQ(requests.queue.size(), 2u);
    EXPECT_EQ(requests.queue[0].id, 1u);
    EXPECT_EQ(requests.queue[0].path, "/d/a.md");
    EXPECT_EQ(requests.queue[1].id, 2u);
    EXPECT_EQ(requests.last_id, 2u);
}

TEST(Requests, DropsDuplicatesComparedComponentByComponent) {
    Requests requests;
    // Compared component by component, /d//a.md is the same path as /d/a.md, so only the first is
    // queued and given an id.
    const std::vector<std::filesystem::path> paths{"/d/a.md", "/d//a.md", "/d/a.md"};
    requests.enqueue(paths);
    EXPECT_EQ(requests.queue.size(), 1u);
    EXPECT_EQ(requests.last_id, 1u);
}

TEST(Requests, HoldsAtMostEightAndNeverReusesIds) {
    Requests requests;
    std::vector<std::filesystem::path> paths;
    for (int i = 0; i < 10; ++i) {
        paths.emplace_back("/d/" + std::to_string(i) + ".md");
    }
    requests.enqueue(paths);
    EXPECT_EQ(requests.queue.size(), Requests::kMaxQueuedRequests);
    requests.queue.pop_front();
    const std::vector<std::filesystem::path> late{"/d/late.md"};
    requests.enqueue(late);
    // The two paths over the limit took no id, so ids stopped at 8; after a pop frees room, the
    // late path gets 9, not a freed id.
    EXPECT_EQ(requests.queue.back().id, 9u);
}

} // namespace
} // namespace quorvello::host
