#pragma once

#include <optional>
#include <string>

#include "publisher/model.h"

namespace quorvello::publisher {

/// The platforms' fixed public addresses the engine talks to: API hosts of WeChat, DEV and
/// Hashnode, and the web host checked by `network_check` for the others. Each is a base
/// address (scheme, host, optional port) without a trailing path.
///
/// A deployment may replace any of them with a JSON object file named by the environment
/// variable QUORVELLO_PUBLISHER_ENDPOINTS, keyed by platform name (for example
/// {"devto": "https://127.0.0.1:8443"}). The file is read for each lookup.
/// nullopt when the platform has no fixed address, or when that file is unreadable, is not
/// such an object, or holds a non-string value for the platform: the address is then
/// unavailable rather than silently the public one.
std::optional<std::string> platform_base_address(Platform platform);

/// The Ghost site the workspace's "Check route" probes: the "ghost" entry of that same file
/// when it names one, else the Ghost project's public site.
std::string route_check_site();

/// The built-in table entry, ignoring the environment.
std::optional<std::string> builtin_base_address(Platform platform);

} // namespace quorvello::publisher
