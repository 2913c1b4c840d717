#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "publisher/model.h"

namespace quorvello::publisher {

/// The platform editor address an assisted delivery links to: a fixed address per platform,
/// the site's admin for a Ghost target with a valid HTTPS site (else the Ghost project's
/// site), and empty for Webhook.
std::string assisted_editor_address(const Target &target);

/// The address `publisher_open_editor` opens for `platform` (a platform name) and `endpoint`
/// (empty when none was given). WordPress and Ghost sites lead to their admin pages and answer
/// the URL rule's sentence when invalid; unknown platforms and "webhook" answer "Choose a
/// supported platform.".
std::expected<std::string, std::string> editor_address(std::string_view platform,
                                                       std::string_view endpoint);

} // namespace quorvello::publisher
