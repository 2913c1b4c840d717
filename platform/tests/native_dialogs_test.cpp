#include "platform/linux/native_dialogs.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <thread>

namespace quorvello::platform {
namespace {

// Without an opened display the dialog cannot appear; the answer must still come back as a
// sentence, both on the main thread and from a worker that hands the dialog to the main loop.
constexpr const char *kNoDisplay = "No display is available to show the file dialog.";

TEST(DialogNative, WithoutADisplayTheMainThreadGetsASentence) {
    NativeDialogs dialogs(nullptr);
    // No main loop runs: the call must not wait for one on the thread that owns GTK.
    auto choice = dialogs.show(DialogRequest{DialogKind::Open, "Open", {}, {}});
    ASSERT_FALSE(choice.has_value());
    EXPECT_EQ(choice.error(), kNoDisplay);
}

TEST(DialogNative, AWorkerThreadWaitsForTheMainLoop) {
    NativeDialogs dialogs(nullptr);
    GMainLoop *loop = g_main_loop_new(nullptr, FALSE);
    std::expected<DialogChoice, std::string> choice = DialogChoice{};
    std::thread worker([&] {
        choice = dialogs.show(DialogRequest{DialogKind::Save, "Save", {}, "Untitled.md"});
        g_main_loop_quit(loop);
    });
    g_main_loop_run(loop);
    worker.join();
    g_main_loop_unref(loop);
    ASSERT_FALSE(choice.has_value());
    EXPECT_EQ(choice.error(), kNoDisplay);
}

} // namespace
} // namespace quorvello::platform
