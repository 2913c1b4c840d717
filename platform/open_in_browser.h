#pragma once

#include <expected>
#include <string>

namespace quorvello::platform {

/// Hands a web address to the user's default browser without waiting for it. No shell is
/// involved: the address is one argument, never parsed as a command. Error = the system's
/// reason as text.
[[nodiscard]] std::expected<void, std::string> open_in_browser(const std::string &address);

} // namespace quorvello::platform
