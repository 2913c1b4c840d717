#include "engine/jobs/cancellation_token.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace quorvello::jobs {
namespace {

TEST(CancellationToken, StartsLoweredAndChecksClean) {
    CancellationToken token;
    EXPECT_FALSE(token.is_raised());
    EXPECT_TRUE(token.check().has_value());
}

TEST(CancellationToken, RaisedTokenFailsTheCheckWithTheCancellationError) {
    CancellationToken token;
    token.raise();
    EXPECT_TRUE(token.is_raised());
    const auto checked = token.check();
    ASSERT_FALSE(checked.has_value());
    EXPECT_TRUE(checked.error().is_cancelled());
    EXPECT_EQ(checked.error().message, "Conversion cancelled.");
}

TEST(CancellationToken, ListenersAreToldOnceInRegistrationOrder) {
    CancellationToken token;
    std::vector<int> calls;
    token.add_listener([&] { calls.push_back(1); });
    token.add_listener([&] { calls.push_back(2); });
    token.raise();
    token.raise();
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
}

TEST(CancellationToken, RemovedListenerIsNotTold) {
    CancellationToken token;
    int told = 0;
    const auto id = token.add_listener([&] { ++told; });
    token.add_listener([&] { told += 10; });
    token.remove_listener(id);
    token.raise();
    EXPECT_EQ(told, 10);
}

TEST(CancellationToken, ListenerAddedAfterRaiseIsCalledAtOnce) {
    CancellationToken token;
    token.raise();
    int told = 0;
    const auto id = token.add_listener([&] { ++told; });
    EXPECT_EQ(told, 1);
    token.remove_listener(id);
    token.raise();
    EXPECT_EQ(told, 1);
}

TEST(CancellationToken, ListenerMayRemoveItselfWhileBeingTold) {
    CancellationToken token;
    CancellationToken::ListenerId id = 0;
    int told = 0;
    id = token.add_listener([&] {
        ++told;
        token.remove_listener(id);
    });
    token.raise();
    EXPECT_EQ(told, 1);
}

TEST(CancellationToken, RaisedFromAnotherThreadIsSeenAndToldOnce) {
    CancellationToken token;
    std::atomic<int> told{0};
    token.add_listener([&] { told.fetch_add(1); });
    std::vector<std::thread> raisers;
    for (int i = 0; i < 8; ++i) {
        raisers.emplace_back([&] { token.raise(); });
    }
    for (auto &raiser : raisers) {
        raiser.join();
    }
    EXPECT_TRUE(token.is_raised());
    EXPECT_EQ(told.load(), 1);
}

TEST(CancellationToken, RemoveWaitsForAListenerRunningOnAnotherThread) {
    CancellationToken token;
    std::atomic<bool> entered{false};
    std::atomic<bool> finished{false};
    const auto id = token.add_listener([&] {
        entered = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        finished = true;
    });
    std::thread raiser([&] { token.raise(); });
    while (!entered) {
        std::this_thread::yield();
    }
    token.remove_listener(id);
    EXPECT_TRUE(finished.load());
    raiser.join();
}

} // namespace
} // namespace quorvello::jobs
