#include "engine/text/base64.h"
#include "host/channel/dispatcher.h"
#include "host/channel/wire.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <thread>

namespace quorvello::host::channel {
namespace {

using nlohmann::json;

class DispatcherTest : public testing::Test {
protected:
    DispatcherTest()
        : m_dispatcher(
              Dispatcher::create(
                  {
                      {.name = "echo_text",
                       .runs = Runs::Direct,
                       .arguments = {{"text", ArgumentType::String},
                                     {"saveAs", ArgumentType::Boolean}},
                       .run = [](const Arguments &a) -> CommandResult {
                           return json{{"text", a.string("text")}, {"saveAs", a.boolean("saveAs")}};
                       }},
                      {.name = "count_bytes",
                       .runs = Runs::Blocking,
                       .arguments = {{"bytes", ArgumentType::Bytes}},
                       .run = [this](const Arguments &a) -> CommandResult {
                           m_worker = std::this_thread::get_id();
                           return a.bytes("bytes").size();
                       }},
                      {.name = "fail_unexpectedly",
                       .runs = Runs::Blocking,
                       .arguments = {},
                       .run = [](const Arguments &) -> CommandResult {
                           throw std::runtime_error("disk on fire");
                       },
                       .failure_message = "Images could not be read."},
                  },
                  m_pool)
                  .value()) {}

    CommandResult call(std::string_view name, const json &arguments) {
        std::promise<CommandResult> answer;
        m_dispatcher.dispatch(name, arguments,
                              [&](CommandResult r) { answer.set_value(std::move(r)); });
        return answer.get_future().get();
    }

    WorkerPool m_pool{2};
    std::thread::id m_worker;
    Dispatcher m_dispatcher;
};

TEST_F(DispatcherTest, RunsADirectCommandWithCheckedArguments) {
    const auto result = call("echo_text", {{"text", "hi"}, {"saveAs", true}});
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, (json{{"text", "hi"}, {"saveAs", true}}));
}

TEST_F(DispatcherTest, RefusesBadCallsBeforeRunning) {
    struct Case {
        const char *name;
        json arguments;
        const char *message;
    };
    const Case cases[] = {
        {"Echo_text", json::object(), "Command Echo_text not found."},
        {"missing", json::object(), "Command missing not found."},
        {"echo_text",
         {{"text", "hi"}, {"save_as", true}},
         "Command echo_text is missing the argument \"saveAs\"."},
        {"echo_text",
         {{"text", 3}, {"saveAs", true}},
         "Argument \"text\" of command echo_text must be a string."},
        {"echo_text", json::array(), "Command echo_text expects its arguments as one object."},
        {"count_bytes",
         {{"bytes", {1, 300}}},
         "Argument \"bytes\" of command count_bytes must be a byte array."},
    };
    for (const Case &c : cases) {
        const auto result = call(c.name, c.arguments);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error(), c.message);
    }
}

TEST_F(DispatcherTest, BlockingCommandsRunOnTheWorkerPoolWithEveryByteForm) {
    EXPECT_EQ(call("count_bytes", {{"bytes", {1, 2, 3}}}).value(), 3);
    EXPECT_EQ(call("count_bytes", {{"bytes", {{"$bytes", text::encode_base64("abcd")}}}}).value(),
              4);
    // A large array arrives as the binary value the channel put back from beside the text.
    EXPECT_EQ(call("count_bytes", {{"bytes", byte_array_value(std::string(100000, 'x'))}}).value(),
              100000);
    EXPECT_NE(m_worker, std::this_thread::get_id());
}

TEST_F(DispatcherTest, AnUnexpectedFailureAnswersTheGenericMessage) {
    const auto result = call("fail_unexpectedly", json::object());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Images could not be read.");
}

TEST(DispatcherRegistration, ATableNamingACommandTwiceIsRefused) {
    struct Case {
        const char *name;
        std::vector<std::string_view> names;
        const char *error; ///< nullptr when the table is accepted
    };
    const Case cases[] = {
        {"distinct names", {"one", "two", "three"}, nullptr},
        {"names differing in case", {"close_app", "Close_App"}, nullptr},
        {"a name twice in a row",
         {"close_app", "close_app"},
         "Command close_app is registered twice."},
        {"a name twice apart", {"one", "two", "one"}, "Command one is registered twice."},
        {"the first repeat is named", {"a", "b", "b", "a"}, "Command b is registered twice."},
    };
    WorkerPool pool{1};
    for (const Case &c : cases) {
        std::vector<Command> commands;
        for (const std::string_view name : c.names) {
            commands.push_back({.name = name,
                                .runs = Runs::Direct,
                                .arguments = {},
                                .run = [](const Arguments &) -> CommandResult { return nullptr; }});
        }
        const auto dispatcher = Dispatcher::create(std::move(commands), pool);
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
