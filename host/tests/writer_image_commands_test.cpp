/*
 * Runs the writer image and preview commands over a real HostState and scripted dialogs. It covers
 * reading relative images for the open document, and rendering previews that embed those images.
 * It also covers picking an image through the open dialog and refusing document links. The fixture
 * writes a doc folder with notes.md, a PNG under img and a GIF. Tests either set the session path
 * with open_document or break the session with poison_session before running a command.
 */
#include "host/channel/wire.h"
#include "host/commands/command_context.h"
#include "platform/scripted_dialogs.h"
#include "platform/tests/temp_folder.h"

#include "engine/render/tests/image_fixtures.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quorvello::host::commands {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string png() {
    const auto encoded = render::testing::encode_png(3, 2);
    return {encoded.begin(), encoded.end()};
}

std::string as_string(const json &binary) {
    const auto &bytes = binary.get_binary();
    return {bytes.begin(), bytes.end()};
}

/// The commands of the two groups over a real session and scripted dialogs.
class WriterImageCommands : public ::testing::Test {
protected:
    // The dialogs play answers back in script order; the default-constructed fixture gives them
    // none.
    explicit WriterImageCommands(std::vector<platform::ScriptedAnswer> answers = {})
        : m_dialogs(std::move(answers)) {
        m_folder.write("doc/notes.md", "# Notes\n");
        m_folder.write("doc/img/a.png", png());
        m_folder.write("doc/a.gif", std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14));
    }

    // The session path is the document whose folder relative sources resolve against.
    void open_document() {
        auto opened = m_state.session.with(
            [&](documents::Session &session) { session.path = m_folder.path() / "doc/notes.md"; });
        ASSERT_TRUE(opened.has_value());
    }

    // Throws inside the session callback and swallows the exception; later tests expect the
    // session to refuse work afterwards.
    void poison_session() {
        try {
            (void)m_state.session.with(
                [](documents::Session &) -> int { throw std::runtime_error("failed inside"); });
        } catch (const std::runtime_error &) {
        }
    }

    // Builds a fresh context and both command groups on each call, then runs the command with this
    // name. JSON values and byte arguments travel separately, as render_preview's text does. An
    // unknown name throws.
    channel::CommandResult run(std::string_view name, json values,
                               std::map<std::string, std::string, std::less<>> bytes = {}) {
        CommandContext context{m_state, m_dialogs, [] {}};
        std::vector<channel::Command> commands = writer_image_commands(context);
        for (channel::Command &command : preview_commands(context)) {
            commands.push_back(std::move(command));
        }
        for (const channel::Command &command : commands) {
            if (command.name == name) {
                return command.run(channel::Arguments(std::move(values), std::move(bytes)));
            }
        }
        throw std::logic_error("no such command");
    }

    // Sends the text as a byte argument at revision 7; a failed render records a test failure and
    // returns null.
    json render(std::string_view text, bool preview) {
        auto result = run("render_preview", {{"revision", 7}, {"preview", preview}},
                          {{"text", std::string(text)}});
        EXPECT_TRUE(result.has_value()) << result.error();
        if (!result) {
            return nullptr;
        }
        // A small answer is the JSON value itself; a large one its JSON text as bytes.
        return result->is_binary() ? json::parse(as_string(*result)) : *result;
    }

    platform::testing::TempFolder m_folder;
    HostState m_state;
    platform::ScriptedDialogs m_dialogs;
};

TEST_F(WriterImageCommands, ReadWriterImagesAnswersPairsInOrder) {
    open_document();
    const auto result =
        run("read_writer_images", {{"sources", {"img/a.png", "../x.png", "a.gif"}}});
    ASSERT_TRUE(result.has_value()) << result.error();
    ASSERT_EQ(result->size(), 3u);
    EXPECT_EQ((*result)[0][0], "img/a.png");
    EXPECT_EQ(as_string((*result)[0][1]), png());
    EXPECT_EQ((*result)[1], json::array({"../x.png", nullptr}));
    EXPECT_EQ((*result)[2], json::array({"a.gif", nullptr}));
}

TEST_F(WriterImageCommands, ReadWriterImagesRefusesSeventeenSources) {
    open_document();
    json sources = json::array();
    // Seventeen is one over the limit of 16, so the whole request is refused.
    for (int i = 0; i < 17; ++i) {
        sources.push_back("a" + std::to_string(i) + ".png");
    }
    const auto result = run("read_writer_images", {{"sources", sources}});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "Preview supports up to 16 relative images.");
}

TEST_F(WriterImageCommands, ReadWriterImagesOnABrokenSessionIsBusy) {
    poison_session();
    // With the session broken, reading images answers busy instead of touching files.
    const auto result = run("read_writer_images", {{"sources", {"img/a.png"}}});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "The document is busy.");
}

TEST_F(WriterImageCommands, RenderPreviewEmbedsRelativeImages) {
    open_document();
    const std::string text = "# Title\n\n![chart](img/a.png)\n\n![gone](missing.png)\n";
    const json answer = render(text, true);
    EXPECT_EQ(answer["revision"], 7);
    EXPECT_EQ(answer["characters"], text.size());
    ASSERT_EQ(answer["headings"].size(), 1u);
    EXPECT_EQ(answer["headings"][0]["text"], "Title");
    // Three blocks: the heading, the found image and the missing one.
    ASSERT_EQ(answer["blocks"].size(), 3u);
    const std::string image = answer["blocks"][1]["html"];
    // The found image is inlined as a base64 PNG data URI.
    EXPECT_NE(image.find("<img src=\"data:image/png;base64,iVBORw0KGgo"), std::string::npos)
        << image;
    const std::string missing = answer["blocks"][2]["html"];
    // A missing image becomes a placeholder naming its alt text.
    EXPECT_NE(missing.find("Image unavailable: gone"), std::string::npos) << missing;
}

TEST_F(WriterImageCommands, RenderPreviewWithoutPreviewHasNullBlocks) {
    poison_session(); // images are not asked for at all
    const json answer = render("# A\n\n![x](img/a.png)\n", false);
    // With preview off, blocks are null while headings are still computed.
    EXPECT_TRUE(answer["blocks"].is_null());
    EXPECT_EQ(answer["headings"].size(), 1u);
}

TEST_F(WriterImageCommands, RenderPreviewOnABrokenSessionCannotPrepareImages) {
    poison_session();
    const auto result =
        run("render_preview", {{"revision", 1}, {"preview", true}}, {{"text", "![x](img/a.png)"}});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(),
              "Preview images could not be prepared. Your source remains editable.");
    // A text without images never touches the session.
    EXPECT_FALSE(render("plain *text*", true)["blocks"].is_null());
}

TEST_F(WriterImageCommands, RenderPreviewKeepsInvalidUtf8Renderable) {
    const json answer = render("bad \xff byte\n", true);
    // The 0xff byte does not stop rendering; the text still yields one block.
    ASSERT_EQ(answer["blocks"].size(), 1u);
}

TEST(PickWriterImageCommand, AnswersBytesNullOrTheReadersMessage) {
    platform::testing::TempFolder folder;
    const fs::path image = folder.write("a.png", png());
    const fs::path gif = folder.write("b.png", "GIF89a-not-a-png");
    // Three scripted open dialogs in order: a PNG, a cancel, and GIF content saved as b.png.
    platform::ScriptedDialogs dialogs({
        {platform::DialogKind::Open, std::vector<fs::path>{image}},
        {platform::DialogKind::Open, std::nullopt},
        {platform::DialogKind::Open, std::vector<fs::path>{gif}},
    });
    HostState state;
    CommandContext context{state, dialogs, [] {}};
    const auto commands = writer_image_commands(context);
    const auto pick =
        std::ranges::find(commands, std::string_view("pick_writer_image"), &channel::Command::name);
    ASSERT_NE(pick, commands.end());
    const channel::Arguments none(json::object(), {});

    auto picked = pick->run(none);
    ASSERT_TRUE(picked.has_value()) << picked.error();
    // Picked bytes come back as a binary value.
    EXPECT_EQ(as_string(*picked), png());
    picked = pick->run(none);
    ASSERT_TRUE(picked.has_value());
    // A cancelled dialog answers null, not an error.
    EXPECT_TRUE(picked->is_null());
    picked = pick->run(none);
    ASSERT_FALSE(picked.has_value());
    // The GIF is refused by its content, with the reader's own message.
    EXPECT_EQ(picked.error(), "Choose a PNG, JPEG or WebP image.");
    // The script is used up: the dialog itself fails.
    picked = pick->run(none);
    ASSERT_FALSE(picked.has_value());
    EXPECT_EQ(picked.error(), "The image picker could not be opened.");
}

TEST_F(WriterImageCommands, OpenDocumentLinkRefusesBeforeStartingAnything) {
    // Non-HTTP schemes and URLs with user information share one refusal, and a tab inside the URL
    // gets another.
    for (const auto &[url, message] : std::vector<std::pair<std::string, std::string>>{
             {"javascript:alert(1)", "Only HTTP and HTTPS document links can be opened."},
             {"file:///etc/passwd", "Only HTTP and HTTPS document links can be opened."},
             {"https://user@example.com/", "Only HTTP and HTTPS document links can be opened."},
             {"https://example.com/\tx", "This document link is invalid."}}) {
        const auto result = run("open_document_link", {{"url", url}});
        ASSERT_FALSE(result.has_value()) << url;
        EXPECT_EQ(result.error(), message) << url;
    }
}

} // namespace
} // namespace quorvello::host::commands
