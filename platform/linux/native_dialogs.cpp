#include "platform/linux/native_dialogs.h"

#include "platform/memory/gobject_ptr.h"

#include <gtk/gtk.h>

#include <cctype>
#include <future>
#include <memory>

namespace quorvello::platform {
namespace {

using DialogResult = std::expected<DialogChoice, std::string>;

using NativeChooser = GObjectPtr<GtkFileChooserNative>;

GtkFileChooserAction action_for(DialogKind kind) {
    switch (kind) {
    case DialogKind::Save:
        return GTK_FILE_CHOOSER_ACTION_SAVE;
    case DialogKind::Folder:
        return GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    case DialogKind::Open:
    case DialogKind::OpenMultiple:
        break;
    }
    return GTK_FILE_CHOOSER_ACTION_OPEN;
}

// GTK 3 glob patterns are case-sensitive, so "md" becomes "*.[mM][dD]" to also match NOTES.MD.
std::string pattern_for(std::string_view extension) {
    std::string pattern = "*.";
    for (char c : extension) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalpha(byte) != 0) {
            pattern += '[';
            pattern += static_cast<char>(std::tolower(byte));
            pattern += static_cast<char>(std::toupper(byte));
            pattern += ']';
        } else {
            pattern += c;
        }
    }
    return pattern;
}

void add_filters(GtkFileChooser *chooser, const std::vector<FileFilter> &filters) {
    for (const FileFilter &filter : filters) {
        GtkFileFilter *gtk_filter = gtk_file_filter_new();
        gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
        for (const std::string &extension : filter.extensions) {
            gtk_file_filter_add_pattern(gtk_filter, pattern_for(extension).c_str());
        }
        // The chooser sinks the floating reference and owns the filter from here on.
        gtk_file_chooser_add_filter(chooser, gtk_filter);
    }
}

std::vector<std::filesystem::path> chosen_paths(GtkFileChooser *chooser) {
    std::vector<std::filesystem::path> paths;
    GSList *names = gtk_file_chooser_get_filenames(chooser);
    for (GSList *item = names; item != nullptr; item = item->next) {
        auto *name = static_cast<gchar *>(item->data);
        paths.emplace_back(name);
        g_free(name);
    }
    g_slist_free(names);
    return paths;
}

// Runs a modal dialog with its own nested loop; must be called on the GTK main thread.
DialogResult run_here(GtkWindow *parent, const DialogRequest &request) {
    if (gdk_display_get_default() == nullptr) {
        return std::unexpected("No display is available to show the file dialog.");
    }
    NativeChooser dialog(gtk_file_chooser_native_new(request.title.c_str(), parent,
                                                     action_for(request.kind), nullptr, nullptr));
    auto *chooser = reinterpret_cast<GtkFileChooser *>(dialog.get());
    gtk_file_chooser_set_local_only(chooser, TRUE);
    if (request.kind == DialogKind::OpenMultiple) {
        gtk_file_chooser_set_select_multiple(chooser, TRUE);
    }
    if (request.kind == DialogKind::Save) {
        gtk_file_chooser_set_do_overwrite_confirmation(chooser,
                                                       request.confirm_overwrite ? TRUE : FALSE);
        if (!request.default_name.empty()) {
            gtk_file_chooser_set_current_name(chooser, request.default_name.c_str());
        }
    }
    add_filters(chooser, request.filters);
    const gint response = gtk_native_dialog_run(reinterpret_cast<GtkNativeDialog *>(dialog.get()));
    if (response != GTK_RESPONSE_ACCEPT) {
        return DialogChoice{};
    }
    auto paths = chosen_paths(chooser);
    if (paths.empty()) {
        return std::unexpected("The chosen location is not a local file.");
    }
    return DialogChoice{std::move(paths)};
}

// Shared between the waiting thread and the main loop, so that neither side can free the
// promise while the other is still inside it.
struct PendingDialog {
    GtkWindow *parent;
    DialogRequest request;
    std::promise<DialogResult> answer;
};

gboolean run_pending(gpointer data) {
    std::unique_ptr<std::shared_ptr<PendingDialog>> holder(
        static_cast<std::shared_ptr<PendingDialog> *>(data));
    PendingDialog &pending = **holder;
    try {
        pending.answer.set_value(run_here(pending.parent, pending.request));
    } catch (const std::exception &) {
        pending.answer.set_value(std::unexpected("The file dialog could not be shown."));
    }
    return G_SOURCE_REMOVE;
}

} // namespace

NativeDialogs::NativeDialogs(GtkWindow *parent)
    : m_parent(parent), m_main_thread(std::this_thread::get_id()) {}

DialogResult NativeDialogs::show(const DialogRequest &request) {
    if (std::this_thread::get_id() == m_main_thread) {
        return run_here(m_parent, request);
    }
    auto pending = std::make_shared<PendingDialog>(PendingDialog{m_parent, request, {}});
    auto answer = pending->answer.get_future();
    // An idle source always runs in the main loop. g_main_context_invoke would instead run the
    // dialog right here whenever this thread manages to acquire the context, and GTK must not
    // be used off its own thread.
    GSource *source = g_idle_source_new();
    auto handed_over = std::make_unique<std::shared_ptr<PendingDialog>>(pending);
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, run_pending, handed_over.release(), nullptr);
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
    return answer.get();
}

} // namespace quorvello::platform
