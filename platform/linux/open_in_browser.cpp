/*
 * Hands an address, unchanged, to the default handler for its URI scheme; a failure that leaves no
 * GError reports that no browser is set.
 */
#include "platform/open_in_browser.h"

#include <gio/gio.h>

namespace quorvello::platform {

std::expected<void, std::string> open_in_browser(const std::string &address) {
    GError *error = nullptr;
    if (!g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error)) {
        std::string reason = error != nullptr ? error->message : "no browser is set";
        g_clear_error(&error);
        return std::unexpected(std::move(reason));
    }
    return {};
}

} // namespace quorvello::platform
