/*
 * Tests HelperThread, which runs a warm-up function on its own thread and then accepts tasks.
 * offer returns false while warm-up runs or while a task is running, and wait blocks until the
 * current task ends. A throwing task leaves the helper usable. Destroying the helper during
 * warm-up waits for warm-up to finish.
 */
#include "engine/math/helper_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace quorvello::math {
namespace {

TEST(HelperThread, TakesTasksOnlyAfterItsWarmUpAndOneAtATime) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> warming{false};
    HelperThread helper([&] {
        warming = true;
        released.wait();
    });
    // Spins until warm-up has started, so the next offer is known to arrive while the helper is
    // still cold.
    while (!warming) {
        std::this_thread::yield();
    }
    EXPECT_FALSE(helper.offer([] { FAIL() << "a cold helper must not run tasks"; }));
    release.set_value();

    std::promise<void> finish;
    std::shared_future<void> finished = finish.get_future().share();
    std::atomic<bool> ran{false};
    std::thread::id ran_on;
    // Releasing warm-up does not make the helper ready at once, so the offer is repeated until it
    // is taken.
    while (!helper.offer([&] {
        ran_on = std::this_thread::get_id();
        finished.wait();
        ran = true;
    })) {
        std::this_thread::yield();
    }
    // The first task is blocked on `finished`, so the helper is certainly busy here.
    EXPECT_FALSE(helper.offer([] { FAIL() << "a busy helper must not take a second task"; }));
    finish.set_value();
    helper.wait();
    EXPECT_TRUE(ran);
    // The task must have run on the helper's thread, not on the caller's.
    EXPECT_NE(ran_on, std::this_thread::get_id());
    EXPECT_TRUE(helper.offer([] {}));
    helper.wait();
}

TEST(HelperThread, ATaskThatThrowsLeavesTheHelperUsable) {
    HelperThread helper([] {});
    while (!helper.offer([] { throw std::runtime_error("broken"); })) {
        std::this_thread::yield();
    }
    helper.wait();
    bool ran = false;
    ASSERT_TRUE(helper.offer([&ran] { ran = true; }));
    helper.wait();
    EXPECT_TRUE(ran);
}

TEST(HelperThread, EndsWhileWarmingUp) {
    std::atomic<bool> warmed{false};
    {
        // The sleep makes the helper still warming up when the scope ends, so warmed being true
        // proves destruction waited for warm-up.
        HelperThread helper([&warmed] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            warmed = true;
        });
    }
    EXPECT_TRUE(warmed);
}

} // namespace
} // namespace quorvello::math
