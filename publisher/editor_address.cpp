/*
 * Chooses the web address of a platform's editor, either from a fixed per-platform table or, for
 * WordPress and Ghost, from the user's endpoint. fixed_address maps each listed platform to a
 * constant, and ghost_admin derives a Ghost admin path from an HTTPS site. The two public
 * functions combine these, one for assisted deliveries and one for opening the editor on request.
 */
#include "publisher/editor_address.h"

#include "engine/jobs/result.h"
#include "publisher/platform_hosts.h"
#include "publisher/url.h"

namespace quorvello::publisher {
namespace {

std::string fixed_address(Platform platform) {
    switch (platform) {
    case Platform::WordPress:
        return std::string(hosts::kHostedWordPressPosts);
    case Platform::WeChat:
        return std::string(hosts::kWeChatPlatform);
    case Platform::Zhihu:
        return std::string(hosts::kZhihuWrite);
    case Platform::Webhook:
        return {};
    case Platform::Ghost:
        return std::string(hosts::kGhostProject);
    case Platform::DevTo:
        return std::string(hosts::kDevToNew);
    case Platform::Hashnode:
        return std::string(hosts::kHashnode);
    case Platform::LinkedIn:
        return std::string(hosts::kLinkedInFeed);
    case Platform::Medium:
        return std::string(hosts::kMediumNewStory);
    case Platform::X:
        return std::string(hosts::kXCompose);
    case Platform::Facebook:
        return std::string(hosts::kFacebook);
    case Platform::Instagram:
        return std::string(hosts::kInstagram);
    case Platform::YouTube:
        return std::string(hosts::kYouTubeStudio);
    }
    // Reached only for a value outside the listed enumerators.
    return {};
}

std::expected<std::string, std::string> ghost_admin(std::string_view endpoint) {
    // TRY hands back the HTTPS rule's error unchanged; on success /ghost/ is appended to the
    // site's path.
    auto site = TRY(https_url_rule(endpoint));
    return append_to_path(site, "/ghost/");
}

} // namespace

std::string assisted_editor_address(const Target &target) {
    if (target.platform == Platform::Ghost) {
        // An invalid endpoint is not an error here: the fixed Ghost address is used instead.
        if (auto admin = ghost_admin(target.endpoint)) {
            return *admin;
        }
    }
    return fixed_address(target.platform);
}

std::expected<std::string, std::string> editor_address(std::string_view platform,
                                                       std::string_view endpoint) {
    auto parsed = parse_platform(platform);
    if (!parsed || *parsed == Platform::Webhook) {
        return std::unexpected("Choose a supported platform.");
    }
    // An empty endpoint skips the site rule and falls through to the fixed hosted address; a
    // non-empty invalid one fails with the rule's sentence.
    if (*parsed == Platform::WordPress && !endpoint.empty()) {
        auto site = TRY(wordpress_site_rule(endpoint));
        return append_to_path(site, "/wp-admin/edit.php");
    }
    if (*parsed == Platform::Ghost && !endpoint.empty()) {
        return ghost_admin(endpoint);
    }
    return fixed_address(*parsed);
}

} // namespace quorvello::publisher
