#include "host/tests/dispatched_commands.h"

namespace quorvello::host::commands {
namespace {

using nlohmann::json;

class PublisherCommands : public DispatchedCommands {
protected:
    PublisherCommands() : DispatchedCommands(publisher_commands, 1) {}
};

// The request is handed to the publishing engine whole, so the channel refuses anything
// that is not an object before the engine (or its data folder) is touched.
TEST_F(PublisherCommands, ARequestThatIsNotAnObjectIsRefusedByTheChannel) {
    const json requests[] = {json("capabilities"), json::array({json{{"op", "list"}}}), json(7),
                             json(true), json(nullptr)};
    for (const json &request : requests) {
        const auto answer = call("publisher_request", {{"request", request}});
        ASSERT_FALSE(answer.has_value()) << request.dump();
        EXPECT_EQ(answer.error(),
                  "Argument \"request\" of command publisher_request must be an object.")
            << request.dump();
    }
}

} // namespace
} // namespace quorvello::host::commands
