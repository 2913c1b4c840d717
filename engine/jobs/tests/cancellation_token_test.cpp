/*
 * Tests CancellationToken, covering the raise and check results, listener order and once-only
 * delivery, and removal from inside a listener, from another thread and from a nested raise. A
 * parameterised suite checks a step token under each combination of parent, own raise and
 * deadline. Further tests check that a step forwards its parent's raise only while it lives, and
 * that a step of a step sees the outer deadline.
 */
#include "engine/jobs/cancellation_token.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <ostream>
#include <string>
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

// Ids grow with each registration and listeners are kept in an id-ordered map, so they run in
// registration order.
TEST(CancellationToken, ListenersAreToldOnceInRegistrationOrder) {
    CancellationToken token;
    std::vector<int> calls;
    token.add_listener([&] { calls.push_back(1); });
    token.add_listener([&] { calls.push_back(2); });
    token.raise();
    // The second raise finds the flag already set and tells no one.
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
    // After the raise the map is empty and no notification is under way, so removal returns at
    // once.
    token.remove_listener(id);
    token.raise();
    EXPECT_EQ(told, 1);
}

// During raise the listener map has already been swapped out, so erase finds nothing. The thread
// is marked as notifying this token, so remove_listener skips the wait that would otherwise never
// end.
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
    // Eight threads race to raise; only the first to take the mutex swaps out and runs the
    // listeners.
    for (int i = 0; i < 8; ++i) {
        raisers.emplace_back([&] { token.raise(); });
    }
    for (auto &raiser : raisers) {
        raiser.join();
    }
    EXPECT_TRUE(token.is_raised());
    EXPECT_EQ(told.load(), 1);
}

// The spin makes sure the listener is running before removal. The 50 ms sleep would expose a
// remove_listener that returned without waiting for it to finish.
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

TEST(CancellationToken, ListenerOfAnInnerRaiseMayRemoveAnOuterTokensListener) {
    // The outer token is still telling its listeners on this thread, so removing one of them
    // must return at once (waiting would never end); the listeners already being told still
    // are, as with any raise under way.
    CancellationToken outer;
    CancellationToken inner;
    CancellationToken::ListenerId outer_id = 0;
    int told = 0;
    inner.add_listener([&] {
        ++told;
        outer.remove_listener(outer_id);
    });
    // Outer's first listener raises inner on the same thread, so both tokens are marked as
    // notifying while inner's listener runs.
    outer.add_listener([&] { inner.raise(); });
    outer_id = outer.add_listener([&] { told += 10; });
    outer.raise();
    EXPECT_EQ(told, 11);
}

/// A step token's state after its parent and clock have had their say.
struct StepCase {
    // One named case of the parameterised suite.
    const char *name;
    bool has_parent;
    bool raise_parent;
    bool raise_step;
    std::chrono::milliseconds limit;
    std::optional<Error> expected; ///< absent: the check passes
};

std::ostream &operator<<(std::ostream &out, const StepCase &c) {
    return out << c.name;
}

class StepToken : public ::testing::TestWithParam<StepCase> {};

TEST_P(StepToken, ChecksParentThenOwnRaiseThenDeadline) {
    const StepCase &c = GetParam();
    CancellationToken parent;
    CancellationToken step(c.has_parent ? &parent : nullptr, c.limit);
    if (c.raise_parent) {
        parent.raise();
    }
    if (c.raise_step) {
        step.raise();
    }
    // With a zero limit the deadline is the construction instant; the short sleep leaves it
    // clearly behind before check reads the clock.
    if (c.limit == std::chrono::milliseconds(0)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const auto checked = step.check();
    if (!c.expected) {
        EXPECT_TRUE(checked.has_value());
        // is_raised must agree with check in every case.
        EXPECT_FALSE(step.is_raised());
        return;
    }
    ASSERT_FALSE(checked.has_value());
    EXPECT_EQ(checked.error(), *c.expected);
    EXPECT_TRUE(step.is_raised());
    // A step never raises its parent: the rest of the job goes on after a step timed out.
    EXPECT_EQ(parent.is_raised(), c.raise_parent);
}

// The timeout is an ordinary failure whose message matches the runner's timeout sentence; the
// comparison uses Error's defaulted operator== on message and kind.
const Error kTimedOut = Error::failure("Conversion timed out. Try a smaller document.");

// In cancel_wins_over_deadline, check tests its own flag, then the parent, then the deadline. The
// parent's raise has already raised the step through its listener, so the cancellation wins.
INSTANTIATE_TEST_SUITE_P(
    Cases, StepToken,
    ::testing::Values(
        StepCase{"within_its_time", true, false, false, std::chrono::hours(1), std::nullopt},
        StepCase{"without_parent", false, false, false, std::chrono::hours(1), std::nullopt},
        StepCase{"parent_raised", true, true, false, std::chrono::hours(1), Error::cancelled()},
        StepCase{"step_raised", true, false, true, std::chrono::hours(1), Error::cancelled()},
        StepCase{"deadline_passed", true, false, false, std::chrono::milliseconds(0), kTimedOut},
        StepCase{"deadline_passed_without_parent", false, false, false,
                 std::chrono::milliseconds(0), kTimedOut},
        StepCase{"cancel_wins_over_deadline", true, true, false, std::chrono::milliseconds(0),
                 Error::cancelled()}),
    [](const ::testing::TestParamInfo<StepCase> &param_info) {
        // The case name becomes the test name suffix.
        return std::string(param_info.param.name);
    });

TEST(StepToken, TellsItsListenersWhenTheParentIsRaised) {
    CancellationToken parent;
    int told = 0;
    {
        CancellationToken step(&parent, std::chrono::hours(1));
        step.add_listener([&] { ++told; });
        // The step's constructor registered its own raise with the parent, so this raise reaches
        // the step's listener synchronously.
        parent.raise();
        EXPECT_EQ(told, 1);
    }
    // A step that ended no longer listens to its parent.
    CancellationToken later_parent;
    {
        CancellationToken step(&later_parent, std::chrono::hours(1));
        step.add_listener([&] { ++told; });
    }
    // The first step's destructor removed its parent listener, so this raise reaches nothing and
    // told stays 1.
    later_parent.raise();
    EXPECT_EQ(told, 1);
}

TEST(StepToken, StepOfAStepSeesTheOuterDeadline) {
    // The outer token has no parent and a zero limit, so its deadline passes at once, while
    // inner's own hour-long deadline does not.
    CancellationToken outer(nullptr, std::chrono::milliseconds(0));
    const CancellationToken inner(&outer, std::chrono::hours(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const auto checked = inner.check();
    ASSERT_FALSE(checked.has_value());
    EXPECT_EQ(checked.error(), kTimedOut);
}

} // namespace
} // namespace quorvello::jobs
