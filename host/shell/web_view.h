#pragma once

#include "host/assets/asset_table.h"
#include "host/channel/dispatcher.h"

#include <webkit2/webkit2.h>

#include <filesystem>
#include <string_view>

namespace quorvello::host::shell {

/// Whether WebDriver may drive the view (only under --automation).
enum class Automation { Off, On };

struct WebViewOptions {
    const assets::AssetTable *assets;
    const channel::Dispatcher *dispatcher;
    channel::ByteStore *byte_store; ///< large byte arrays in and out of the page
    /// Persistent website data (local storage, IndexedDB); empty keeps it in memory only.
    std::filesystem::path data_directory;
    std::filesystem::path cache_directory; ///< empty: WebKit's default cache folder
    Automation automation = Automation::Off;
};

/// Creates the one web view: the app scheme, persistent website data, the injected bridge,
/// the command channel (accepted only from app://localhost), navigation kept inside the app,
/// and, under automation, the WebDriver session wiring. Returns a floating reference.
GtkWidget *create_web_view(const WebViewOptions &options);

/// Sends a host event ("request-close", "request-open") to the page.
void emit_event(WebKitWebView *view, std::string_view event);

} // namespace quorvello::host::shell
