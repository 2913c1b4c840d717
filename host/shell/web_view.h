#pragma once

#include "host/assets/asset_table.h"
#include "host/channel/dispatcher.h"

#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <string_view>

namespace quorvello::host::shell {

/// Whether WebDriver may drive the view (only under --automation).
enum class Automation { Off, On };

struct WebViewOptions {
    const assets::AssetTable *assets;
    const channel::Dispatcher *dispatcher;
    /// Persistent website data (local storage, IndexedDB); empty keeps it in memory only.
    std::filesystem::path data_directory;
    std::filesystem::path cache_directory; ///< empty: WebKit's default cache folder
    Automation automation = Automation::Off;
};

/// Creates the one web view: the app scheme, persistent website data, the injected bridge,
/// the command channel (accepted only from app://localhost), navigation kept inside the app,
/// and, under automation, the WebDriver session wiring. Returns a floating reference.
GtkWidget *create_web_view(const WebViewOptions &options);

/// Sends a host event ("request-close", "request-open", "conversion-progress") to the page,
/// whose listeners get `{event, payload}` (payload null when none is given). Safe from any
/// thread: the call is handed to the main loop, where nothing happens if the view has gone by
/// then. `view` must be alive when this is called; a sender that may outlive the view is
/// `event_sender`.
void emit_event(WebKitWebView *view, std::string_view event,
                const nlohmann::json &payload = nullptr);

/// Sends host events with their payloads to the page of `view`.
using EventSender = std::function<void(std::string_view event, const nlohmann::json &payload)>;

/// A sender bound to `view` by a weak reference: callable from any thread at any time, also
/// after the view is gone (then nothing happens). Create it on the main thread.
[[nodiscard]] EventSender event_sender(WebKitWebView *view);

} // namespace quorvello::host::shell
