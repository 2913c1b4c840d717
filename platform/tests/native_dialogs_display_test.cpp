// Real GTK file choosers on a display (run under Xvfb: tools/with-display.sh). Without a
// display these tests skip. The test plays the user: it finds the chooser window that the
// provider opened from a worker thread, checks it, and answers it.
#include "platform/linux/native_dialogs.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <functional>
#include <stdlib.h>
#include <thread>

namespace quorvello::platform {
namespace {

// Plays the user on a chooser: `first` is true on the first call; later calls come every
// 50 ms while the chooser is still open (GTK may check a save name asynchronously first).
using Answer = std::function<void(GtkFileChooser *, GtkDialog *, bool first)>;

// State shared between the polling timer and show_from_worker, touched only on the thread running
// the main loop.
struct Player {
    Answer answer;
    GMainLoop *loop;
    int polls_left = 400; // about 20 s at 50 ms: a dialog that never appears must not hang
    // Set by the first answer. It decides `first`, and tells show_from_worker whether the chooser
    // ever appeared.
    bool answered = false;
};

// Scans every toplevel window and returns the last mapped file-chooser dialog, or null; choosers
// that are not mapped are skipped. Only the list is freed, not the windows in it.
GtkWidget *visible_file_chooser() {
    GList *windows = gtk_window_list_toplevels();
    GtkWidget *found = nullptr;
    for (GList *item = windows; item != nullptr; item = item->next) {
        auto *widget = static_cast<GtkWidget *>(item->data);
        if (g_type_check_instance_is_a(reinterpret_cast<GTypeInstance *>(widget),
                                       gtk_file_chooser_dialog_get_type()) &&
            gtk_widget_get_mapped(widget)) {
            found = widget;
        }
    }
    g_list_free(windows);
    return found;
}

// Timer callback, every 50 ms on the main loop. While no chooser is visible and nothing has been
// answered, it counts down and quits the loop at zero, so 400 polls give about 20 s. After the
// first answer it keeps polling until the worker's own quit stops the loop.
gboolean play(gpointer data) {
    auto *player = static_cast<Player *>(data);
    GtkWidget *chooser = visible_file_chooser();
    if (chooser == nullptr) {
        if (!player->answered && --player->polls_left == 0) {
            g_main_loop_quit(player->loop);
            return G_SOURCE_REMOVE;
        }
        return G_SOURCE_CONTINUE;
    }
    player->answer(reinterpret_cast<GtkFileChooser *>(chooser),
                   reinterpret_cast<GtkDialog *>(chooser), !player->answered);
    player->answered = true;
    // Keeps running after answering, so a chooser that is still open, for example after an
    // asynchronous save-name check, gets answered again with `first` false.
    return G_SOURCE_CONTINUE;
}

std::vector<std::string> filter_names(GtkFileChooser *chooser) {
    std::vector<std::string> names;
    // The caller owns the list but not the filters in it, so only the list is freed.
    GSList *filters = gtk_file_chooser_list_filters(chooser);
    for (GSList *item = filters; item != nullptr; item = item->next) {
        names.emplace_back(gtk_file_filter_get_name(static_cast<GtkFileFilter *>(item->data)));
    }
    g_slist_free(filters);
    return names;
}

class DialogNativeOnDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        // The built-in chooser, not a portal: the test must be able to find and answer it.
        ::setenv("GTK_USE_PORTAL", "0", 1);
        // gtk_init_check returns FALSE instead of aborting when there is no display, which lets
        // the fixture skip.
        if (gtk_init_check(nullptr, nullptr) == FALSE) {
            GTEST_SKIP() << "no display to show dialogs on";
        }
    }

    // Shows `request` from a worker thread while the main loop runs and `answer` plays the user.
    std::expected<DialogChoice, std::string> show_from_worker(const DialogRequest &request,
                                                              Answer answer) {
        NativeDialogs dialogs(nullptr);
        GMainLoop *loop = g_main_loop_new(nullptr, FALSE);
        Player player{std::move(answer), loop};
        // Starts as an empty choice, so `result` holds a defined value before the worker writes
        // it.
        std::expected<DialogChoice, std::string> result = DialogChoice{};
        std::thread worker([&] {
            result = dialogs.show(request);
            // Quitting here, when show returns, is what ends g_main_loop_run after an answered
            // chooser.
            g_main_loop_quit(loop);
        });
        const guint poller = g_timeout_add(50, play, &player);
        g_main_loop_run(loop);
        // The timer is removed only while it is still installed: play removed itself by returning
        // G_SOURCE_REMOVE exactly when it ran out of polls without answering.
        if (player.answered || player.polls_left > 0) {
            g_source_remove(poller);
        }
        if (!player.answered) {
            // Nothing can close the dialog now; end the process rather than hang the suite.
            ADD_FAILURE() << "the file chooser never appeared";
            std::_Exit(1);
        }
        // The loop ended through the worker's quit, so show has returned by now and the join does
        // not block on the dialog.
        worker.join();
        g_main_loop_unref(loop);
        return result;
    }
};

TEST_F(DialogNativeOnDisplay, SaveDialogOffersTheDefaultNameAndFiltersAndReturnsThePath) {
    const std::string folder = std::filesystem::temp_directory_path().string();
    const std::string chosen = folder + "/qv-chosen.md";
    // Removing any earlier file keeps an overwrite prompt from appearing when the name is
    // accepted.
    std::filesystem::remove(chosen);
    std::string current_name;
    std::vector<std::string> filters;
    bool confirms_overwrite = false;
    auto result = show_from_worker(
        DialogRequest{DialogKind::Save, "Save document", {{"Markdown", {"md"}}}, "Untitled.md"},
        [&](GtkFileChooser *chooser, GtkDialog *dialog, bool first) {
            // Reads the chooser's initial state once, then points it at the temp folder with a
            // fixed name; every call, first or not, accepts.
            if (first) {
                gchar *name = gtk_file_chooser_get_current_name(chooser);
                current_name = name != nullptr ? name : "";
                g_free(name);
                filters = filter_names(chooser);
                confirms_overwrite = gtk_file_chooser_get_do_overwrite_confirmation(chooser);
                gtk_file_chooser_set_current_folder(chooser, folder.c_str());
                gtk_file_chooser_set_current_name(chooser, "qv-chosen.md");
            }
            gtk_dialog_response(dialog, GTK_RESPONSE_ACCEPT);
        });
    EXPECT_EQ(current_name, "Untitled.md");
    EXPECT_EQ(filters, std::vector<std::string>{"Markdown"});
    EXPECT_TRUE(confirms_overwrite);
    ASSERT_TRUE(result.has_value()) << result.error();
    ASSERT_TRUE(result->has_value());
    // A save returns a one-element list holding the chosen path.
    EXPECT_EQ(**result, std::vector<std::filesystem::path>{chosen});
}

TEST_F(DialogNativeOnDisplay, SaveDialogCanLeaveOverwriteConfirmationOff) {
    DialogRequest request{DialogKind::Save, "PDF", {{"PDF", {"pdf"}}}, "notes-export.pdf"};
    request.confirm_overwrite = false;
    // Starts true, so the check proves the request's false reached the chooser.
    bool confirms_overwrite = true;
    std::string current_name;
    auto result = show_from_worker(request, [&](GtkFileChooser *chooser, GtkDialog *dialog, bool) {
        confirms_overwrite = gtk_file_chooser_get_do_overwrite_confirmation(chooser);
        gchar *name = gtk_file_chooser_get_current_name(chooser);
        current_name = name != nullptr ? name : "";
        g_free(name);
        gtk_dialog_response(dialog, GTK_RESPONSE_CANCEL);
    });
    EXPECT_FALSE(confirms_overwrite);
    EXPECT_EQ(current_name, "notes-export.pdf");
    ASSERT_TRUE(result.has_value()) << result.error();
    // Cancelling gives a value holding no choice, not an error.
    EXPECT_FALSE(result->has_value());
}

TEST_F(DialogNativeOnDisplay, CancelledOpenDialogIsNullopt) {
    std::vector<std::string> filters;
    bool multiple = true;
    auto result = show_from_worker(
        DialogRequest{DialogKind::Open, "Open document", {{"Markdown", {"md", "txt"}}}, {}},
        [&](GtkFileChooser *chooser, GtkDialog *dialog, bool) {
            filters = filter_names(chooser);
            // A plain Open must not allow several selections, and its two extensions still appear
            // as one named filter.
            multiple = gtk_file_chooser_get_select_multiple(chooser) != FALSE;
            gtk_dialog_response(dialog, GTK_RESPONSE_CANCEL);
        });
    EXPECT_EQ(filters, std::vector<std::string>{"Markdown"});
    EXPECT_FALSE(multiple);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_FALSE(result->has_value());
}

TEST_F(DialogNativeOnDisplay, OpenMultipleAndFolderDialogsHaveTheirModes) {
    bool multiple = false;
    auto several = show_from_worker(DialogRequest{DialogKind::OpenMultiple, "Add files", {}, {}},
                                    [&](GtkFileChooser *chooser, GtkDialog *dialog, bool) {
                                        multiple = gtk_file_chooser_get_select_multiple(chooser);
                                        gtk_dialog_response(dialog, GTK_RESPONSE_CANCEL);
                                    });
    EXPECT_TRUE(multiple);
    ASSERT_TRUE(several.has_value());
    // Starts at OPEN, so the check proves the Folder request switched the chooser's action.
    GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
    auto folder = show_from_worker(DialogRequest{DialogKind::Folder, "Output folder", {}, {}},
                                   [&](GtkFileChooser *chooser, GtkDialog *dialog, bool) {
                                       action = gtk_file_chooser_get_action(chooser);
                                       gtk_dialog_response(dialog, GTK_RESPONSE_CANCEL);
                                   });
    EXPECT_EQ(action, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
    ASSERT_TRUE(folder.has_value());
    EXPECT_FALSE(folder->has_value());
}

} // namespace
} // namespace quorvello::platform
