#include "platform/show_in_folder.h"

#include "platform/memory/gobject_ptr.h"
#include "platform/open_file.h"

#include <gio/gio.h>

#include <memory>

namespace quorvello::platform {
namespace {

using GString = std::unique_ptr<char, decltype(&g_free)>;

// A connection of our own rather than the shared session-bus object: the shared one ends the
// whole process when the bus goes away, and a file manager that vanished must not do that.
GObjectPtr<GDBusConnection> session_bus() {
    GError *error = nullptr;
    const GString address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error),
                          g_free);
    if (!address) {
        g_clear_error(&error);
        return nullptr;
    }
    const auto flags =
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    GDBusConnection *connection =
        g_dbus_connection_new_for_address_sync(address.get(), flags, nullptr, nullptr, &error);
    g_clear_error(&error);
    return GObjectPtr<GDBusConnection>(connection);
}

// Asks the desktop's file manager to show the item selected; true when it said it would.
bool ask_file_manager(const std::filesystem::path &path) {
    const GObjectPtr<GDBusConnection> bus = session_bus();
    if (!bus) {
        return false;
    }
    const GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
    const GString uri(g_file_get_uri(file.get()), g_free);
    const char *uris[] = {uri.get(), nullptr};
    GError *error = nullptr;
    GVariant *reply = g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, static_cast<gint>(kFileManagerTimeout.count()), nullptr, &error);
    g_clear_error(&error);
    if (reply == nullptr) {
        return false;
    }
    g_variant_unref(reply);
    return true;
}

} // namespace

std::expected<void, std::string> show_in_folder(const std::filesystem::path &path) {
    if (ask_file_manager(path)) {
        return {};
    }
    return open_file(path.parent_path());
}

} // namespace quorvello::platform
