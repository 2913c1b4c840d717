#include "host/state/guarded.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quorvello::host {
namespace {

TEST(Guarded, ReturnsWhatTheActionReturns) {
    Guarded<int> value;
    ASSERT_TRUE(value.with([](int &v) { v = 41; }));
    EXPECT_EQ(value.with([](int &v) { return v + 1; }).value(), 42);
}

TEST(Guarded, AFailureInsideTheLockPoisonsIt) {
    Guarded<int> value;
    EXPECT_THROW((void)value.with([](int &) -> int { throw std::runtime_error("boom"); }),
                 std::runtime_error);
    EXPECT_FALSE(value.with([](int &v) { return v; }).has_value());
}

} // namespace
} // namespace quorvello::host
