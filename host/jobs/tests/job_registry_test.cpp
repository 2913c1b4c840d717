/*
 * Checks the registry's bookkeeping. Cancelling raises only the named job's token, and ended or
 * unknown ids cannot be cancelled. A running id refuses a second begin but is free again once
 * ended, and moving a registration keeps its entry. A cancel from another thread stops a job whose
 * signal is the registration's token.
 */
#include "host/jobs/job_registry.h"

#include "host/jobs/job_runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace quorvello::jobs {
namespace {

using namespace std::chrono_literals;

TEST(JobRegistry, CancelRaisesOnlyThatJobsToken) {
    JobRegistry registry;
    auto first = registry.begin("job-1");
    auto second = registry.begin("job-2");
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_TRUE(registry.cancel("job-1"));
    EXPECT_TRUE(first.token().is_raised());
    EXPECT_FALSE(second.token().is_raised());
}

TEST(JobRegistry, UnknownOrFinishedJobsCannotBeCancelled) {
    JobRegistry registry;
    EXPECT_FALSE(registry.cancel("nothing"));
    {
        auto job = registry.begin("job-1");
        EXPECT_TRUE(registry.running("job-1"));
    }
    EXPECT_FALSE(registry.running("job-1"));
    EXPECT_FALSE(registry.cancel("job-1"));
}

TEST(JobRegistry, ARunningIdCannotBeTakenTwiceButCanBeReused) {
    JobRegistry registry;
    auto job = registry.begin("same");
    ASSERT_TRUE(job);
    auto clash = registry.begin("same");
    EXPECT_FALSE(clash);
    clash = JobRegistration{}; // forgetting the empty registration keeps the running one
    EXPECT_TRUE(registry.running("same"));
    // Releasing the real registration erases the entry, so the next begin succeeds with a fresh,
    // unraised token.
    job = JobRegistration{};
    auto again = registry.begin("same");
    EXPECT_TRUE(again);
    EXPECT_FALSE(again.token().is_raised());
}

TEST(JobRegistry, MovedRegistrationKeepsTheJob) {
    JobRegistry registry;
    auto job = registry.begin("moved");
    // The move constructor empties job, so job's destructor at scope end ends nothing while moved
    // still holds the entry.
    JobRegistration moved = std::move(job);
    EXPECT_TRUE(registry.running("moved"));
    EXPECT_TRUE(registry.cancel("moved"));
    EXPECT_TRUE(moved.token().is_raised());
}

TEST(JobRegistry, CancelFromAnotherThreadStopsARunningJob) {
    JobRegistry registry;
    auto job = registry.begin("convert-7");
    ASSERT_TRUE(job);
    JobOptions options;
    options.signal = &job.token();
    std::thread cancel_request([&] {
        // The answer is the cancellation error whether the cancel lands before the run, where a
        // raised signal returns at once, or during it.
        std::this_thread::sleep_for(20ms);
        registry.cancel("convert-7");
    });
    const auto answer = run_job<int>(
        [](const JobContext &context) -> std::expected<int, Error> {
            while (true) {
                if (auto checked = context.check(); !checked) {
                    return std::unexpected(checked.error());
                }
                std::this_thread::sleep_for(1ms);
            }
        },
        options);
    cancel_request.join();
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), Error::cancelled());
}

} // namespace
} // namespace quorvello::jobs
