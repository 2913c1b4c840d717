#include "publisher/url.h"

#include <memory>

#include <curl/curl.h>

namespace quorvello::publisher {
namespace {

struct CurlUrlDeleter {
    void operator()(CURLU *handle) const { curl_url_cleanup(handle); }
};
using CurlUrlHandle = std::unique_ptr<CURLU, CurlUrlDeleter>;

struct CurlStringDeleter {
    void operator()(char *text) const { curl_free(text); }
};

std::optional<std::string> get_part(CURLU *handle, CURLUPart part, unsigned flags = 0) {
    char *raw = nullptr;
    if (curl_url_get(handle, part, &raw, flags) != CURLUE_OK || raw == nullptr) {
        return std::nullopt;
    }
    std::unique_ptr<char, CurlStringDeleter> owned(raw);
    return std::string(raw);
}

std::string ascii_lower(std::string text) {
    for (char &c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

bool has_forbidden_bytes(std::string_view text) {
    for (unsigned char c : text) {
        if (c <= 0x20 || c == 0x7f) {
            return true;
        }
    }
    return false;
}

constexpr const char *kWebhookParse = "Enter an HTTPS Webhook endpoint.";
constexpr const char *kWebhookShape =
    "Use an HTTPS Webhook URL without credentials, query or fragment.";
constexpr const char *kWordPressParse = "Enter an HTTPS WordPress site URL.";
constexpr const char *kWordPressShape =
    "Use an HTTPS site URL without credentials, query or fragment.";

std::expected<ParsedUrl, std::string> plain_https(std::string_view text, const char *parse_message,
                                                  const char *shape_message) {
    auto url = parse_absolute_url(text);
    if (!url) {
        return std::unexpected(parse_message);
    }
    if (url->scheme != "https" || url->has_user || url->has_password || url->has_query ||
        url->has_fragment) {
        return std::unexpected(shape_message);
    }
    return *url;
}

} // namespace

std::optional<ParsedUrl> parse_absolute_url(std::string_view text) {
    // Spaces and control characters never belong in an address; curl would otherwise accept
    // some of them in paths.
    if (text.empty() || has_forbidden_bytes(text)) {
        return std::nullopt;
    }
    CurlUrlHandle handle(curl_url());
    if (!handle) {
        return std::nullopt;
    }
    const std::string input(text);
    if (curl_url_set(handle.get(), CURLUPART_URL, input.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
        CURLUE_OK) {
        return std::nullopt;
    }
    auto scheme = get_part(handle.get(), CURLUPART_SCHEME);
    auto host = get_part(handle.get(), CURLUPART_HOST);
    if (!scheme || !host || host->empty()) {
        return std::nullopt;
    }
    ParsedUrl url;
    url.scheme = ascii_lower(*scheme);
    url.host = ascii_lower(*host);
    url.path = get_part(handle.get(), CURLUPART_PATH).value_or("/");
    url.has_user = !get_part(handle.get(), CURLUPART_USER).value_or("").empty();
    url.has_password = !get_part(handle.get(), CURLUPART_PASSWORD).value_or("").empty();
    // curl drops an empty query or fragment ("https://a/?"), but the user still typed one, so
    // the rules look at the text itself: once curl accepted it, "#" can only open the fragment
    // and a "?" before it only the query.
    const auto hash = input.find('#');
    url.has_fragment = hash != std::string::npos;
    url.has_query = input.substr(0, hash).find('?') != std::string::npos;
    // Duplicate detection compares this form: curl resolves dot segments and lower-cases the
    // scheme; we lower-case the host and drop the scheme's default port on top, so addresses
    // that reach the same receiver compare equal.
    if (curl_url_set(handle.get(), CURLUPART_HOST, url.host.c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
    auto normalised = get_part(handle.get(), CURLUPART_URL, CURLU_NO_DEFAULT_PORT);
    if (!normalised) {
        return std::nullopt;
    }
    url.normalised = std::move(*normalised);
    return url;
}

std::expected<ParsedUrl, std::string> https_url_rule(std::string_view text) {
    return plain_https(text, kWebhookParse, kWebhookShape);
}

std::expected<ParsedUrl, std::string> wordpress_site_rule(std::string_view text) {
    return plain_https(text, kWordPressParse, kWordPressShape);
}

std::string append_to_path(const ParsedUrl &url, std::string_view suffix) {
    // The normalised form has no query or fragment here, so the path is its tail.
    std::string base = url.normalised;
    const auto authority_end = base.find('/', url.scheme.size() + 3);
    std::string path = authority_end == std::string::npos ? "" : base.substr(authority_end);
    base.resize(authority_end == std::string::npos ? base.size() : authority_end);
    while (!path.empty() && path.back() == '/') {
        path.pop_back();
    }
    return base + path + std::string(suffix);
}

std::string wordpress_rest_address(const ParsedUrl &site) {
    return append_to_path(site, "/wp-json/wp/v2/posts");
}

bool is_allowed_link(std::string_view destination) {
    constexpr std::string_view kMailto = "mailto:";
    if (destination.size() >= kMailto.size()) {
        std::string head = ascii_lower(std::string(destination.substr(0, kMailto.size())));
        if (head == kMailto) {
            // A mailto address has no authority, which curl's parser requires; its scheme (letter
            // case aside) is all that matters, and the address must still be one token.
            return !has_forbidden_bytes(destination);
        }
    }
    auto url = parse_absolute_url(destination);
    return url && (url->scheme == "http" || url->scheme == "https");
}

} // namespace quorvello::publisher
