/*
 * Opens a local path with its default desktop application by launching its GIO file URI.
 */
#include "platform/open_file.h"

#include "platform/memory/gobject_ptr.h"

#include <gio/gio.h>

#include <memory>

namespace quorvello::platform {

std::expected<void, std::string> open_file(const std::filesystem::path &path) {
    GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
    const std::unique_ptr<char, decltype(&g_free)> uri(g_file_get_uri(file.get()), g_free);
    GError *error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.get(), nullptr, &error)) {
        // A failure that leaves no GError gets a fixed reason; the GFile and the URI are freed on
        // either return.
        std::string reason = error != nullptr ? error->message : "no application is set";
        g_clear_error(&error);
        return std::unexpected(std::move(reason));
    }
    return {};
}

} // namespace quorvello::platform
