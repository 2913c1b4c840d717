/*
 * Checks that OutputDeadline raises its token and tells listeners once after its limit, and that
 * one destroyed before its limit raises nothing.
 */
#include "engine/convert/output_deadline.h"

#include <gtest/gtest.h>

#include <thread>

namespace quorvello::convert {
namespace {

TEST(OutputDeadline, RaisesTheTokenOnceTheLimitPasses) {
    jobs::CancellationToken token;
    int told = 0;
    token.add_listener([&told] { ++told; });
    {
        const OutputDeadline deadline(token, std::chrono::milliseconds(1));
        // Spins until the timer thread raises the token; with a 1 ms limit this ends quickly.
        while (!token.is_raised()) {
            std::this_thread::yield();
        }
        EXPECT_TRUE(deadline.expired());
    }
    // Read after the scope ends, once destruction has waited for the timer thread, so the count
    // can no longer change.
    EXPECT_EQ(told, 1);
}

TEST(OutputDeadline, EndingBeforeTheLimitRaisesNothing) {
    jobs::CancellationToken token;
    {
        const OutputDeadline deadline(token, std::chrono::hours(1));
        EXPECT_FALSE(deadline.expired());
    }
    EXPECT_FALSE(token.is_raised());
}

} // namespace
} // namespace quorvello::convert
