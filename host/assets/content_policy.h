#pragma once

#include <string_view>

namespace quorvello::host::assets {

/// The content security policy sent with every HTML response of the app scheme.
/// The bridge is injected as a WebKit user script, which the policy does not govern, and
/// host commands travel over WebKit's message handlers, so no IPC origin is needed.
inline constexpr std::string_view kContentSecurityPolicy = "default-src 'self'; "
                                                           "script-src 'self' 'wasm-unsafe-eval'; "
                                                           "worker-src 'self' blob:; "
                                                           "font-src 'self' blob: data:; "
                                                           "style-src 'self' 'unsafe-inline'; "
                                                           "img-src 'self' data: blob:; "
                                                           "connect-src 'self'; "
                                                           "object-src 'none'; "
                                                           "frame-src 'none'; "
                                                           "base-uri 'none'";

} // namespace quorvello::host::assets
