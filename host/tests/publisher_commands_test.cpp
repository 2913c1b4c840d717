/*
 * Drives the publisher commands through the command dispatcher and checks what each one answers.
 * It covers the request channel's shape check, the switch from a JSON value to JSON text in bytes
 * for large answers, plain-text conversion with its two size refusals, history without Markdown,
 * and the route-check site. Tests that store jobs first point QUORVELLO_PUBLISHER_DATA_DIR at a
 * fresh temporary folder.
 */
#include "host/tests/dispatched_commands.h"

#include "platform/tests/scoped_env.h"
#include "platform/tests/temp_folder.h"
#include "publisher/plain_text.h"

#include <string>

namespace quorvello::host::commands {
namespace {

using nlohmann::json;

// get_binary throws unless the value is binary, so this is only used where a byte answer is
// expected.
std::string as_text(const json &value) {
    const auto &binary = value.get_binary();
    return {binary.begin(), binary.end()};
}

class PublisherCommands : public DispatchedCommands {
protected:
    // Hands the publisher command group to the dispatcher fixture, whose call() then runs these
    // commands by name.
    PublisherCommands() : DispatchedCommands(publisher_commands, 1) {}
};

// The request is handed to the publishing engine whole, so the channel refuses anything
// that is not an object before the engine (or its data folder) is touched.
TEST_F(PublisherCommands, ARequestThatIsNotAnObjectIsRefusedByTheChannel) {
    // One of each non-object JSON kind: string, array (even one holding a request-shaped object),
    // number, boolean and null.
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

// A large answer (a full history) leaves as the JSON text in bytes; a small one stays a value.
TEST_F(PublisherCommands, LargeAnswersLeaveAsJsonTextInBytes) {
    platform::testing::TempFolder folder;
    platform::testing::ScopedEnv data_dir("QUORVELLO_PUBLISHER_DATA_DIR",
                                          (folder.path() / "data").string());
    // Two characters of Markdown keep the answer small enough to come back as an ordinary JSON
    // object.
    const auto small =
        call("publisher_request", {{"request", {{"op", "prepare"}, {"markdown", "Hi"}}}});
    ASSERT_TRUE(small.has_value());
    ASSERT_TRUE(small->is_object());
    EXPECT_EQ((*small)["markdown"], "Hi");

    // 100,000 bytes of Markdown appear twice in the answer, as markdown and inside the HTML, which
    // makes it large enough to leave as bytes.
    const std::string markdown(100'000, 'w');
    const auto large =
        call("publisher_request", {{"request", {{"op", "prepare"}, {"markdown", markdown}}}});
    ASSERT_TRUE(large.has_value());
    ASSERT_TRUE(large->is_binary());
    const auto &bytes = large->get_binary();
    // The bytes are the answer's JSON text, so parsing them gives the same object shape the small
    // case returns directly.
    const json decoded = json::parse(std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(decoded["markdown"], markdown);
    // A single run of letters renders as one paragraph: the text wrapped in p tags plus a trailing
    // newline.
    EXPECT_EQ(decoded["html"], "<p>" + markdown + "</p>\n");
}

TEST_F(PublisherCommands, PlainTextAnswersTheTextOrOneSentence) {
    // A list item holding a link becomes a bullet, then the link text, then its URL in
    // parentheses.
    const auto text = call("publisher_plain_text", {{"markdown", "- [a](https://a.example/)"}});
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, "\u2022 a (https://a.example/)\n");
    // 262,145 is 256 KiB (262,144) plus one, the smallest input the size check refuses.
    const auto too_large = call("publisher_plain_text", {{"markdown", std::string(262'145, 'a')}});
    ASSERT_FALSE(too_large.has_value());
    EXPECT_EQ(too_large.error(), "Content exceeds 256 KiB.");

    // The input is about 25 KB, well under 256 KiB. Each of the 3000 references resolves to one
    // URL of over 4000 bytes, so the refusal comes from the length of the text, not of the input.
    std::string repeated;
    for (int index = 0; index < 3000; ++index) {
        repeated += "[x][r] ";
    }
    repeated += "\n\n[r]: https://r.example/" + std::string(4000, 'q');
    const auto refused = call("publisher_plain_text", {{"markdown", repeated}});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), publisher::kPlainTextTooLong);

    const auto missing = call("publisher_plain_text", json::object());
    ASSERT_FALSE(missing.has_value());
}

// The page's history is the list without Markdown; a snapshot's Markdown comes by its id.
TEST_F(PublisherCommands, HistoryLeavesOutMarkdownWhichComesPerSnapshot) {
    platform::testing::TempFolder folder;
    platform::testing::ScopedEnv data_dir("QUORVELLO_PUBLISHER_DATA_DIR",
                                          (folder.path() / "data").string());
    const json target = {{"platform", "x"},
                         {"mode", "simulation"},
                         {"endpoint", ""},
                         {"username", ""},
                         {"thumbnail", ""}};
    const json submit = {{"op", "submit"},
                         {"submission",
                          {{"id", "job-1"},
                           {"title", "T"},
                           {"markdown", "Body text"},
                           {"targets", json::array({target})}}}};
    ASSERT_TRUE(call("publisher_request", {{"request", submit}}).has_value());
    // Only the one submission above is stored, since the data folder is fresh.
    const auto history = call("publisher_history", json::object());
    ASSERT_TRUE(history.has_value());
    ASSERT_EQ(history->size(), 1U);
    EXPECT_EQ((*history)[0]["submission"]["id"], "job-1");
    // The listed submission keeps its id but has no markdown field; that comes only from
    // publisher_snapshot.
    EXPECT_FALSE((*history)[0]["submission"].contains("markdown"));
    EXPECT_EQ((*history)[0]["deliveries"][0]["status"], "queued");

    const auto markdown = call("publisher_snapshot", {{"id", "job-1"}});
    ASSERT_TRUE(markdown.has_value());
    // The snapshot's Markdown comes back as raw bytes, not as a JSON string.
    EXPECT_EQ(as_text(*markdown), "Body text");
    const auto missing = call("publisher_snapshot", {{"id", "job-2"}});
    ASSERT_FALSE(missing.has_value());
    // An id that was never submitted is an error, not an empty answer.
    EXPECT_EQ(missing.error(), "Publishing job was not found.");
}

TEST_F(PublisherCommands, RouteCheckSiteComesFromTheEndpointsFile) {
    platform::testing::TempFolder folder;
    {
        platform::testing::ScopedEnv unset("QUORVELLO_PUBLISHER_ENDPOINTS", std::nullopt);
        // With the variable unset, the built-in site is answered.
        EXPECT_EQ(call("publisher_route_check_site", json::object()).value(), "https://ghost.org/");
    }
    const auto file = folder.write("endpoints.json", R"({"ghost": "https://127.0.0.1:9443/"})");
    platform::testing::ScopedEnv endpoints("QUORVELLO_PUBLISHER_ENDPOINTS", file.string());
    // The site comes from the file's ghost entry and is answered without the trailing slash, while
    // the built-in one keeps its slash.
    EXPECT_EQ(call("publisher_route_check_site", json::object()).value(), "https://127.0.0.1:9443");
}

} // namespace
} // namespace quorvello::host::commands
