#include "host/shell/desktop_app.h"

#include "host/app_identity.h"
#include "host/channel/dispatcher.h"
#include "host/command_line.h"
#include "host/commands/command_context.h"
#include "host/state/host_state.h"
#include "host/updates/process_restart.h"
#include "platform/files/data_folder.h"
#include "platform/identity.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace quorvello::host::shell {
namespace {

constexpr const char *kOpenDocumentsAction = "open-documents";
constexpr unsigned kWorkerThreads = 4;

// The web view's storage (local storage, IndexedDB) in the program's per-user data folder, which
// is created 0700 here before WebKit writes into it. Empty when no such folder can be had: the
// view then keeps its data in memory.
std::filesystem::path web_data_folder() {
    const auto folder = platform::app_data_folder();
    if (!folder || !platform::create_private_folder(*folder)) {
        std::fprintf(stderr, "quorvello: no per-user data folder; web data is kept in memory.\n");
        return {};
    }
    return *folder / "webkit";
}

std::filesystem::path web_cache_folder() {
    const auto folder = platform::app_cache_folder();
    return folder ? *folder / "webkit" : std::filesystem::path();
}

/// Everything the running app owns; lives until the process exits.
class DesktopApp {
public:
    DesktopApp(AppContext &context, std::vector<std::string> arguments)
        : m_context(context), m_arguments(std::move(arguments)),
          m_automation(std::ranges::find(m_arguments, "--automation") != m_arguments.end()
                           ? Automation::On
                           : Automation::Off) {}

    int run(const char *program) {
        GtkApplication *app = gtk_application_new(std::string(platform::kBundleIdentifier).c_str(),
                                                  G_APPLICATION_DEFAULT_FLAGS);
        m_app = app;
        add_open_documents_action();
        g_signal_connect(app, "activate", G_CALLBACK(+[](GApplication *, gpointer self) {
                             static_cast<DesktopApp *>(self)->activate();
                         }),
                         this);
        GError *error = nullptr;
        if (!g_application_register(G_APPLICATION(app), nullptr, &error)) {
            std::fprintf(stderr, "quorvello: %s\n", error->message);
            g_error_free(error);
            return 1;
        }
        if (g_application_get_is_remote(G_APPLICATION(app))) {
            return hand_over_to_running_instance();
        }
        char *arguments[] = {const_cast<char *>(program), nullptr};
        const int status = g_application_run(G_APPLICATION(app), 1, arguments);
        std::fflush(nullptr);
        if (m_restart) {
            restart(program);
        }
        // close_app promises an immediate exit: no waiting for worker threads.
        std::_Exit(status);
    }

private:
    /// A second launch gives its arguments and working directory to the running instance.
    int hand_over_to_running_instance() {
        const std::string cwd = std::filesystem::current_path().string();
        std::vector<const char *> arguments;
        for (const std::string &argument : m_arguments) {
            arguments.push_back(argument.c_str());
        }
        arguments.push_back(nullptr);
        g_action_group_activate_action(G_ACTION_GROUP(m_app), kOpenDocumentsAction,
                                       g_variant_new("(s^as)", cwd.c_str(), arguments.data()));
        if (GDBusConnection *bus = g_application_get_dbus_connection(G_APPLICATION(m_app))) {
            g_dbus_connection_flush_sync(bus, nullptr, nullptr);
        }
        return 0;
    }

    void add_open_documents_action() {
        GSimpleAction *action = g_simple_action_new(kOpenDocumentsAction, G_VARIANT_TYPE("(sas)"));
        g_signal_connect(action, "activate",
                         G_CALLBACK(+[](GSimpleAction *, GVariant *parameter, gpointer self) {
                             const char *cwd = nullptr;
                             GVariantIter *iter = nullptr;
                             g_variant_get(parameter, "(&sas)", &cwd, &iter);
                             std::vector<std::string> arguments;
                             const char *argument = nullptr;
                             while (g_variant_iter_next(iter, "&s", &argument)) {
                                 arguments.emplace_back(argument);
                             }
                             g_variant_iter_free(iter);
                             static_cast<DesktopApp *>(self)->hand_over(arguments, cwd);
                         }),
                         this);
        g_action_map_add_action(G_ACTION_MAP(m_app), G_ACTION(action));
        g_object_unref(action);
    }

    void activate() {
        if (m_window != nullptr) {
            gtk_window_present(GTK_WINDOW(m_window));
            return;
        }
        // The start-up documents are read against the working directory; without one the
        // program cannot start.
        std::error_code error;
        const std::filesystem::path cwd = std::filesystem::current_path(error);
        if (error) {
            std::fprintf(stderr, "quorvello: the current folder cannot be read: %s\n",
                         error.message().c_str());
            std::_Exit(1);
        }
        create_window();
        hand_over(m_arguments, cwd);
    }

    void create_window() {
        m_window = gtk_application_window_new(m_app);
        gtk_widget_set_name(m_window, std::string(kWindowLabel).c_str());
        gtk_window_set_title(GTK_WINDOW(m_window), std::string(kWindowTitle).c_str());
        gtk_window_set_default_size(GTK_WINDOW(m_window), kWindowWidth, kWindowHeight);
        GdkGeometry minimum{};
        minimum.min_width = kWindowMinWidth;
        minimum.min_height = kWindowMinHeight;
        gtk_window_set_geometry_hints(GTK_WINDOW(m_window), nullptr, &minimum, GDK_HINT_MIN_SIZE);
        g_signal_connect(m_window, "delete-event",
                         G_CALLBACK(+[](GtkWidget *, GdkEvent *, gpointer self) -> gboolean {
                             // A close request never closes by itself: the page decides.
                             emit_event(static_cast<DesktopApp *>(self)->m_view, "request-close");
                             return TRUE;
                         }),
                         this);

        m_dialogs = platform::make_dialogs(GTK_WINDOW(m_window));
        m_commands = std::make_unique<commands::CommandContext>(commands::CommandContext{
            .state = m_state,
            .dialogs = *m_dialogs,
            .close_app = [this] { close(); },
            .preview_typesetter = m_context.preview_typesetter.get(),
            // Set once the view exists, before the page can call anything that sends events.
            .emit_event = [this](std::string_view event,
                                 const nlohmann::json &payload) { m_events(event, payload); },
            .conversions = commands::conversion_settings_from_environment(),
            .restart_app =
                [this] {
                    m_restart = true;
                    close();
                },
        });
        auto dispatcher = channel::Dispatcher::create(commands::command_table(*m_commands), m_pool,
                                                      &m_state.conversions);
        if (!dispatcher) {
            // A command table that names a command twice would answer only one of them.
            std::fprintf(stderr, "quorvello: %s\n", dispatcher.error().c_str());
            std::_Exit(1);
        }
        m_dispatcher = std::make_unique<channel::Dispatcher>(std::move(*dispatcher));

        GtkWidget *view = create_web_view({
            .assets = &m_context.assets,
            .dispatcher = m_dispatcher.get(),
            .data_directory = web_data_folder(),
            .cache_directory = web_cache_folder(),
            .automation = m_automation,
        });
        m_view = WEBKIT_WEB_VIEW(view);
        m_events = event_sender(m_view);
        // WebDriver ends its session by closing the view.
        g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView *, gpointer self) {
                             static_cast<DesktopApp *>(self)->close();
                         }),
                         this);
        gtk_container_add(GTK_CONTAINER(m_window), view);
        gtk_widget_show_all(m_window);
    }

    /// Documents named by a launch go to the open-request queue; the page is told to look.
    void hand_over(std::span<const std::string> arguments, const std::filesystem::path &cwd) {
        const auto documents = documents_on_command_line(arguments, cwd);
        (void)m_state.requests.with([&](Requests &requests) { requests.enqueue(documents); });
        if (m_view != nullptr) {
            emit_event(m_view, "request-open");
            gtk_window_present(GTK_WINDOW(m_window));
        }
    }

    /// After the loop ended for a restart: runs the program again with the original command
    /// line. g_application_run has given up the single-instance name on the session bus when it
    /// returns, so the new program becomes the running instance instead of handing over to this
    /// one. Returns only when the program could not be run.
    void restart(const char *program) {
        std::vector<std::string> command_line{program};
        command_line.insert(command_line.end(), m_arguments.begin(), m_arguments.end());
        updates::restart_process(command_line);
        std::fprintf(stderr, "quorvello: Could not restart. Close and reopen Quorvello after "
                             "saving your work.\n");
    }

    /// Leaves the event loop; run() then exits at once. The view is not torn down first:
    /// WebKit may still be finishing the page's last call, and nothing needs the teardown.
    void close() { g_application_quit(G_APPLICATION(m_app)); }

    AppContext &m_context;
    std::vector<std::string> m_arguments;
    Automation m_automation;
    HostState m_state;
    channel::WorkerPool m_pool{kWorkerThreads};
    std::unique_ptr<platform::Dialogs> m_dialogs;
    std::unique_ptr<commands::CommandContext> m_commands;
    std::unique_ptr<channel::Dispatcher> m_dispatcher;
    /// Set by restart_app: the program starts again once the loop has ended.
    bool m_restart = false;
    GtkApplication *m_app = nullptr;
    GtkWidget *m_window = nullptr;
    WebKitWebView *m_view = nullptr;
    /// The commands' way to the page's event listeners, from any thread.
    EventSender m_events = [](std::string_view, const nlohmann::json &) {};
};

} // namespace

int run_desktop_app(AppContext &context, const char *program,
                    std::span<const std::string> arguments_after_program) {
    DesktopApp app(context, {arguments_after_program.begin(), arguments_after_program.end()});
    return app.run(program);
}

} // namespace quorvello::host::shell
