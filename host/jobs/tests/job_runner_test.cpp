/*
 * Exercises run_job end to end. It covers the result and the thread the body runs on, and the
 * failure each of an own error, a throw and a time limit gives. It covers a signal raised before,
 * during and after a run, and one signal shared by many runs. It also covers a deadline carried by
 * a step token, progress order on the caller's thread, and progress dropped after the outcome.
 */
#include "host/jobs/job_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quorvello::jobs {
namespace {

using namespace std::chrono_literals;

/// A conversion that works in small steps until its token is raised.
std::expected<int, Error> run_until_stopped(const JobContext &context) {
    // Loops until the token check fails, so it ends only through cancellation or a deadline and
    // returns that check's error.
    while (true) {
        if (auto checked = context.check(); !checked) {
            return std::unexpected(checked.error());
        }
        std::this_thread::sleep_for(1ms);
    }
}

TEST(JobRunner, ReturnsTheConversionResult) {
    const auto answer = run_job<std::string>(
        [](const JobContext &) -> std::expected<std::string, Error> { return "converted"; },
        JobOptions{});
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, "converted");
}

TEST(JobRunner, RunsTheConversionOnAnotherThread) {
    const auto caller = std::this_thread::get_id();
    const auto answer = run_job<bool>(
        [&](const JobContext &) -> std::expected<bool, Error> {
            // The comparison runs on the worker, so true shows the body did not run on the
            // caller's thread.
            return std::this_thread::get_id() != caller;
        },
        JobOptions{});
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(*answer);
}

struct FailureCase {
    const char *name;
    std::function<std::expected<int, Error>(const JobContext &)> conversion;
    std::chrono::milliseconds time_limit;
    Error expected;
};

// Lets the test framework print a case by its name when a parameterized check fails.
void PrintTo(const FailureCase &c, std::ostream *os) {
    *os << c.name;
}

class JobRunnerFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(JobRunnerFailureTest, AnswersWithTheRightFailure) {
    const FailureCase &c = GetParam();
    JobOptions options;
    options.time_limit = c.time_limit;
    const auto answer = run_job<int>(c.conversion, options);
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), c.expected);
}

// The final lambda turns each case's name into its test name.
INSTANTIATE_TEST_SUITE_P(
    JobsRunner, JobRunnerFailureTest,
    ::testing::Values(
        FailureCase{"OwnErrorPassesOn",
                    [](const JobContext &) -> std::expected<int, Error> {
                        // The body's own failure must come back unchanged, not replaced by a
                        // runner message.
                        return std::unexpected(
                            Error::failure("This DOCX file is damaged or unsupported."));
                    },
                    kDefaultTimeLimit, Error::failure("This DOCX file is damaged or unsupported.")},
        FailureCase{"ThrowIsACrash",
                    [](const JobContext &) -> std::expected<int, Error> {
                        // The runner's catch-all turns this throw, like the non-exception throw
                        // 42, into the crash message.
                        throw std::runtime_error("boom");
                    },
                    kDefaultTimeLimit, Error::failure("Conversion failed. Try another document.")},
        FailureCase{"ThrowOfNonExceptionIsACrash",
                    [](const JobContext &) -> std::expected<int, Error> { throw 42; },
                    kDefaultTimeLimit, Error::failure("Conversion failed. Try another document.")},
        FailureCase{"TimeLimit", run_until_stopped, 30ms,
                    Error::failure("Conversion timed out. Try a smaller document.")},
        FailureCase{"ZeroTimeLimit", run_until_stopped, 0ms,
                    Error::failure("Conversion timed out. Try a smaller document.")}),
    [](const ::testing::TestParamInfo<FailureCase> &param) { return param.param.name; });

TEST(JobRunner, RaisedSignalPostsNothing) {
    CancellationToken signal;
    signal.raise();
    // Stays false because a pre-raised signal returns before any thread starts.
    bool started = false;
    JobOptions options;
    options.signal = &signal;
    const auto answer = run_job<int>(
        [&](const JobContext &) -> std::expected<int, Error> {
            started = true;
            return 1;
        },
        options);
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), Error::cancelled());
    EXPECT_FALSE(started);
}

TEST(JobRunner, SignalRaisedFromAnotherThreadCancelsAndStopsTheWorker) {
    CancellationToken signal;
    std::atomic<bool> stopped{false};
    JobOptions options;
    options.signal = &signal;
    std::thread cancel_button([&] {
        std::this_thread::sleep_for(20ms);
        signal.raise();
    });
    const auto answer = run_job<int>(
        [&](const JobContext &context) -> std::expected<int, Error> {
            auto result = run_until_stopped(context);
            // Set only after the loop ends on the raised job token.
            stopped = true;
            return result;
        },
        options);
    cancel_button.join();
    ASSERT_FALSE(answer.has_value());
    EXPECT_TRUE(answer.error().is_cancelled());
    EXPECT_EQ(answer.error().message, "Conversion cancelled.");
    // The worker has been joined before the answer came back.
    EXPECT_TRUE(stopped.load());
}

TEST(JobRunner, TimeLimitRaisesTheJobTokenButNotTheCallersSignal) {
    CancellationToken signal;
    // A plain bool is enough: the worker writes it before returning, and the join inside run_job
    // orders that write before the read below.
    bool job_token_raised = false;
    JobOptions options;
    options.signal = &signal;
    options.time_limit = 20ms;
    const auto answer = run_job<int>(
        [&](const JobContext &context) -> std::expected<int, Error> {
            auto result = run_until_stopped(context);
            job_token_raised = context.token().is_raised();
            return result;
        },
        options);
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().message, "Conversion timed out. Try a smaller document.");
    EXPECT_TRUE(job_token_raised);
    // On timeout the runner raises only its own job token, never the caller's signal.
    EXPECT_FALSE(signal.is_raised());
}

TEST(JobRunner, AStepDeadlineInsideTheJobAnswersWithItsOwnTimeOut) {
    // One runner per job: a step with a shorter limit (a package read) carries it as a
    // deadline on its own token, on the job's thread, and the job's error passes on unchanged.
    bool job_token_raised = true;
    JobOptions options;
    options.time_limit = kDefaultTimeLimit;
    const auto answer = run_job<int>(
        [&](const JobContext &context) -> std::expected<int, Error> {
            // The step token is made from the job's token and 5 ms; the expected answer shows its
            // check failing with the timeout sentence while the job's token stays unraised.
            const CancellationToken step(&context.token(), 5ms);
            auto result = run_until_stopped(JobContext(step, {}));
            job_token_raised = context.token().is_raised();
            return result;
        },
        options);
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), Error::failure("Conversion timed out. Try a smaller document."));
    // job_token_raised starts true, so this passes only if the body wrote false after the step
    // failed.
    EXPECT_FALSE(job_token_raised);
}

TEST(JobRunner, ProgressArrivesInOrderOnTheCallersThreadBeforeTheResult) {
    const auto caller = std::this_thread::get_id();
    std::vector<std::string> sentences;
    bool on_caller_thread = true;
    JobOptions options;
    options.progress = [&](const std::string &sentence) {
        sentences.push_back(sentence);
        on_caller_thread = on_caller_thread && std::this_thread::get_id() == caller;
    };
    const auto answer = run_job<int>(
        [](const JobContext &context) -> std::expected<int, Error> {
            // Both sentences are queued before the answer, and the caller drains the queue before
            // it looks at the answer, so both arrive, in order.
            context.progress("Reading page 1 of 2.");
            context.progress("Reading page 2 of 2.");
            return 7;
        },
        options);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, 7);
    EXPECT_EQ(sentences,
              (std::vector<std::string>{"Reading page 1 of 2.", "Reading page 2 of 2."}));
    EXPECT_TRUE(on_caller_thread);
}

TEST(JobRunner, ProgressAfterTheAnswerIsDropped) {
    // The Cancel button is pressed as soon as the first sentence arrives.
    CancellationToken signal;
    std::vector<std::string> sentences;
    JobOptions options;
    options.signal = &signal;
    options.progress = [&](const std::string &sentence) {
        sentences.push_back(sentence);
        // Raising the signal here is what ends the run; the expectation below requires that only
        // the sentence posted before it reaches the callback.
        signal.raise();
    };
    const auto answer = run_job<int>(
        [](const JobContext &context) -> std::expected<int, Error> {
            context.progress("Started.");
            auto result = run_until_stopped(context);
            context.progress("Too late.");
            return result;
        },
        options);
    ASSERT_FALSE(answer.has_value());
    EXPECT_TRUE(answer.error().is_cancelled());
    EXPECT_EQ(sentences, (std::vector<std::string>{"Started."}));
}

TEST(JobRunner, SignalRaisedAfterTheRunIsHarmless) {
    CancellationToken signal;
    JobOptions options;
    options.signal = &signal;
    const auto answer =
        run_job<int>([](const JobContext &) -> std::expected<int, Error> { return 3; }, options);
    ASSERT_TRUE(answer.has_value());
    // The guard removed this run's listener before run_job returned, so raising now reaches
    // nothing of the finished run.
    signal.raise();
    EXPECT_TRUE(signal.is_raised());
}

TEST(JobRunner, ManyJobsShareOneSignal) {
    CancellationToken signal;
    JobOptions options;
    options.signal = &signal;
    // Each of the 50 runs adds and removes its own listener on the same signal and must still
    // return its own value.
    for (int i = 0; i < 50; ++i) {
        const auto answer = run_job<int>(
            [i](const JobContext &) -> std::expected<int, Error> { return i; }, options);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(*answer, i);
    }
}

} // namespace
} // namespace quorvello::jobs
