#include "engine/jobs/error.h"
#include "engine/text/base64.h"
#include "host/channel/dispatcher.h"
#include "host/channel/wire.h"
#include "host/jobs/job_registry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

namespace quorvello::host::channel {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

/// Works in small steps until its token is raised, then answers like a cancelled conversion.
CommandResult run_until_cancelled(const jobs::CancellationToken &token) {
    while (!token.is_raised()) {
        std::this_thread::sleep_for(1ms);
    }
    return std::unexpected(std::string(jobs::kCancelledMessage));
}

/// The job-mode commands of a small table behind the real dispatcher, registry and pool.
class JobDispatch : public testing::Test {
protected:
    JobDispatch()
        : m_dispatcher(
              Dispatcher::create(
                  {
                      {.name = "wait_for_cancel",
                       .runs = Runs::Job,
                       .arguments = {{"job", ArgumentType::String}},
                       .result = "null",
                       .run_as_job =
                           [this](const Arguments &, const jobs::CancellationToken &token) {
                               m_job_thread = std::this_thread::get_id();
                               m_started.set_value();
                               return run_until_cancelled(token);
                           }},
                      {.name = "quick_job",
                       .runs = Runs::Job,
                       .arguments = {{"job", ArgumentType::String},
                                     {"source", ArgumentType::Object}},
                       .result = "unknown",
                       .run_as_job = [](const Arguments &arguments, const jobs::CancellationToken &)
                           -> CommandResult { return arguments.json("source"); }},
                      {.name = "throwing_job",
                       .runs = Runs::Job,
                       .arguments = {{"job", ArgumentType::String}},
                       .result = "null",
                       .failure_message = "Conversion failed. Try another document.",
                       .run_as_job = [](const Arguments &, const jobs::CancellationToken &)
                           -> CommandResult { throw std::runtime_error("out of luck"); }},
                      {.name = "hold_the_pool",
                       .runs = Runs::Blocking,
                       .arguments = {},
                       .result = "null",
                       .run = [this](const Arguments &) -> CommandResult {
                           m_release_pool.get_future().wait();
                           return nullptr;
                       }},
                  },
                  m_pool, &m_registry)
                  .value()) {}

    std::future<CommandResult> start(std::string_view name, const json &arguments) {
        auto answer = std::make_shared<std::promise<CommandResult>>();
        auto future = answer->get_future();
        m_dispatcher.dispatch(name, arguments, [answer](CommandResult result) {
            answer->set_value(std::move(result));
        });
        return future;
    }

    jobs::JobRegistry m_registry;
    WorkerPool m_pool{1};
    std::promise<void> m_started;
    std::promise<void> m_release_pool;
    std::thread::id m_job_thread;
    Dispatcher m_dispatcher;
};

TEST_F(JobDispatch, TheIdIsRegisteredWhenTheCallIsDispatched) {
    auto answer = start("wait_for_cancel", {{"job", "export-1"}});
    // No waiting: the registration is made before dispatch returns.
    EXPECT_TRUE(m_registry.running("export-1"));
    EXPECT_TRUE(m_registry.cancel("export-1"));
    const CommandResult result = answer.get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Conversion cancelled.");
    EXPECT_FALSE(m_registry.running("export-1")) << "the id is released before the answer";
}

TEST_F(JobDispatch, ARunningIdIsRefusedAndFreeAgainAfterwards) {
    auto first = start("wait_for_cancel", {{"job", "same"}});
    const CommandResult clash =
        start("quick_job", {{"job", "same"}, {"source", json::object()}}).get();
    ASSERT_FALSE(clash);
    EXPECT_EQ(clash.error(), "This conversion is already running.");
    EXPECT_TRUE(m_registry.cancel("same"));
    EXPECT_FALSE(first.get());
    const CommandResult again = start("quick_job", {{"job", "same"}, {"source", {{"a", 1}}}}).get();
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, (json{{"a", 1}}));
}

TEST_F(JobDispatch, AJobRunsOnAThreadOfItsOwnWhileThePoolIsBusy) {
    auto held = start("hold_the_pool", json::object());
    auto job = start("wait_for_cancel", {{"job", "beside-the-pool"}});
    // The one pool worker is held, yet the job starts: it does not run on the pool.
    m_started.get_future().wait();
    EXPECT_NE(m_job_thread, std::this_thread::get_id());
    m_registry.cancel("beside-the-pool");
    EXPECT_EQ(job.get().error(), "Conversion cancelled.");
    m_release_pool.set_value();
    EXPECT_TRUE(held.get());
}

TEST_F(JobDispatch, AJobThatThrowsAnswersItsFailureMessage) {
    const CommandResult result = start("throwing_job", {{"job", "boom"}}).get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Conversion failed. Try another document.");
    EXPECT_FALSE(m_registry.running("boom"));
}

TEST_F(JobDispatch, ArgumentsAreCheckedBeforeAnythingIsRegistered) {
    const CommandResult missing = start("wait_for_cancel", json::object()).get();
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "Command wait_for_cancel is missing the argument \"job\".");
    const CommandResult wrong = start("wait_for_cancel", {{"job", 7}}).get();
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error(), "Argument \"job\" of command wait_for_cancel must be a string.");
}

TEST_F(JobDispatch, ByteArraysInsideAnObjectArgumentReachTheCommand) {
    const CommandResult result =
        start("quick_job", {{"job", "bytes"},
                            {"source",
                             {{"small", {{"$bytes", text::encode_base64("abc")}}},
                              {"large", byte_array_value(std::string(70000, 'z'))},
                              {"plain", {1, 2}}}}})
            .get();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->at("small"), json::binary({'a', 'b', 'c'}));
    ASSERT_TRUE(result->at("large").is_binary());
    EXPECT_EQ(result->at("large").get_binary().size(), 70000u);
    EXPECT_EQ(result->at("plain"), json({1, 2})) << "a plain array stays an array";

    const CommandResult broken =
        start("quick_job", {{"job", "bytes"}, {"source", {{"small", {{"$bytes", "ab!"}}}}}}).get();
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error(), "Argument \"source\" of command quick_job must be an object.");
}

TEST(JobDispatchShutdown, DestroyingTheDispatcherCancelsAndJoinsItsJobs) {
    jobs::JobRegistry registry;
    WorkerPool pool{1};
    auto answer = std::make_shared<std::promise<CommandResult>>();
    auto future = answer->get_future();
    auto started = std::make_shared<std::promise<void>>();
    {
        auto dispatcher =
            Dispatcher::create(
                {{.name = "endless",
                  .runs = Runs::Job,
                  .arguments = {{"job", ArgumentType::String}},
                  .run_as_job =
                      [started](const Arguments &, const jobs::CancellationToken &token) {
                          started->set_value();
                          return run_until_cancelled(token);
                      }}},
                pool, &registry)
                .value();
        dispatcher.dispatch("endless", {{"job", "closing"}}, [answer](CommandResult result) {
            answer->set_value(std::move(result));
        });
        started->get_future().wait();
    }
    // The dispatcher is gone: its job was cancelled, answered and joined on the way out.
    ASSERT_EQ(future.wait_for(0s), std::future_status::ready);
    EXPECT_EQ(future.get().error(), "Conversion cancelled.");
    EXPECT_FALSE(registry.running("closing"));
}

TEST(JobDispatchRegistration, AJobCommandMustBeRunnableAsDeclared) {
    struct Case {
        const char *name;
        Command command;
        bool with_registry;
        const char *error; ///< nullptr when the table is accepted
    };
    const auto work = [](const Arguments &, const jobs::CancellationToken &) -> CommandResult {
        return nullptr;
    };
    const Case cases[] = {
        {"a well-declared job",
         {.name = "job",
          .runs = Runs::Job,
          .arguments = {{"job", ArgumentType::String}},
          .run_as_job = work},
         true,
         nullptr},
        {"no registry",
         {.name = "job",
          .runs = Runs::Job,
          .arguments = {{"job", ArgumentType::String}},
          .run_as_job = work},
         false,
         "Command job runs as a job, but the channel has no job registry."},
        {"no work",
         {.name = "job", .runs = Runs::Job, .arguments = {{"job", ArgumentType::String}}},
         true,
         "Command job runs as a job, but has no job work."},
        {"no id argument",
         {.name = "job",
          .runs = Runs::Job,
          .arguments = {{"id", ArgumentType::String}},
          .run_as_job = work},
         true,
         "Command job runs as a job, but declares no string argument \"job\"."},
        {"an optional id",
         {.name = "job",
          .runs = Runs::Job,
          .arguments = {{"job", ArgumentType::String, true}},
          .run_as_job = work},
         true,
         "Command job runs as a job, but declares no string argument \"job\"."},
    };
    WorkerPool pool{1};
    jobs::JobRegistry registry;
    for (const Case &c : cases) {
        const auto dispatcher =
            Dispatcher::create({c.command}, pool, c.with_registry ? &registry : nullptr);
        if (c.error == nullptr) {
            EXPECT_TRUE(dispatcher.has_value()) << c.name;
        } else {
            ASSERT_FALSE(dispatcher.has_value()) << c.name;
            EXPECT_EQ(dispatcher.error(), c.error) << c.name;
        }
    }
}

} // namespace
} // namespace quorvello::host::channel
