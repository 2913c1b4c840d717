#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace quorvello::publisher {

/// An absolute URL as parsed by libcurl's URL API, split into the parts the rules look at.
struct ParsedUrl {
    std::string scheme; ///< lower case
    std::string host;   ///< lower case
    std::string path;   ///< "/" at least
    bool has_user = false;
    bool has_password = false;
    bool has_query = false;
    bool has_fragment = false;
    /// The normalised written form: curl's rendering with the scheme and host lower-cased, the
    /// scheme's default port dropped and dot segments resolved.
    std::string normalised;
};

/// Parses `text` as an absolute URL (any scheme with an authority); nullopt when it is not one.
std::optional<ParsedUrl> parse_absolute_url(std::string_view text);

/// The HTTPS URL rule of Webhook endpoints and Ghost sites: an absolute `https` URL without
/// user name, password, query or fragment. The error is the rule's user-facing sentence.
std::expected<ParsedUrl, std::string> https_url_rule(std::string_view text);

/// The WordPress site URL rule, with its own two sentences.
std::expected<ParsedUrl, std::string> wordpress_site_rule(std::string_view text);

/// The normalised URL with every trailing "/" removed from its path and `suffix` appended
/// (`suffix` starts with "/"). Used for the WordPress REST address and the Ghost admin.
std::string append_to_path(const ParsedUrl &url, std::string_view suffix);

/// The WordPress REST posts address of a site that passed the site rule.
std::string wordpress_rest_address(const ParsedUrl &site);

/// True when `destination` may stay a link in platform HTML: an absolute URL whose scheme is
/// exactly http, https or mailto.
bool is_allowed_link(std::string_view destination);

} // namespace quorvello::publisher
