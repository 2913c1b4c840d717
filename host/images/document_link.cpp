/*
 * Checks a link taken from a document and returns it as libcurl serialises it, or returns one of
 * two user-facing sentences. Cheap checks on the raw text come first: length, control characters
 * and then a scheme. After that, libcurl's URL API parses the trimmed text, and its host, user and
 * password parts are inspected before the whole URL is read back. libcurl handles and strings are
 * held by unique_ptr with custom deleters, so every early return frees them.
 */
#include "host/images/document_link.h"

#include <curl/curl.h>

#include <memory>
#include <optional>

namespace quorvello::host::images {
namespace {

// kInvalid is for malformed text, while kNotWeb is for a well-formed link that cannot be opened as
// a web page.
constexpr const char *kInvalid = "This document link is invalid.";
constexpr const char *kNotWeb = "Only HTTP and HTTPS document links can be opened.";

struct CurlUrlDeleter {
    void operator()(CURLU *handle) const { curl_url_cleanup(handle); }
};
struct CurlStringDeleter {
    void operator()(char *text) const { curl_free(text); }
};

// Works on raw bytes, so C1 controls count only in their UTF-8 form; a lone 0xC2 as the last byte
// is not flagged.
bool has_control_character(std::string_view url) {
    for (std::size_t i = 0; i < url.size(); ++i) {
        const auto byte = static_cast<unsigned char>(url[i]);
        if (byte < 0x20 || byte == 0x7F) {
            return true;
        }
        // U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
        if (byte == 0xC2 && i + 1 < url.size()) {
            const auto next = static_cast<unsigned char>(url[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                return true;
            }
        }
    }
    return false;
}

bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

/// The lower-cased scheme of an absolute URL ("letter *(letter / digit / + / - / .) :"),
/// or nothing when the text has none.
std::optional<std::string> scheme_of(std::string_view url) {
    if (url.empty() || !is_ascii_letter(url[0])) {
        return std::nullopt;
    }
    std::string scheme;
    for (const char c : url) {
        if (c == ':') {
            return scheme;
        }
        // Any other character before the colon means no scheme, e.g. "a/b:c" fails at the '/'.
        if (!is_ascii_letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') {
            return std::nullopt;
        }
        scheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    // Text with no colon at all has no scheme.
    return std::nullopt;
}

// Copies the libcurl-allocated text into a std::string; the unique_ptr frees it on return. An
// absent part, such as a missing password, gives nullopt.
std::optional<std::string> url_part(CURLU *handle, CURLUPart part) {
    char *raw = nullptr;
    if (curl_url_get(handle, part, &raw, 0) != CURLUE_OK || raw == nullptr) {
        return std::nullopt;
    }
    const std::unique_ptr<char, CurlStringDeleter> owned(raw);
    return std::string(raw);
}

// Only ASCII spaces are trimmed; tabs and other controls were already rejected by
// has_control_character.
std::string_view trim_spaces(std::string_view text) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace

std::expected<std::string, std::string> checked_document_link(std::string_view url) {
    // Both checks see the untrimmed text, so surrounding spaces count toward kMaxLinkLength.
    if (url.size() > kMaxLinkLength || has_control_character(url)) {
        return std::unexpected(kInvalid);
    }
    // URL parsing drops leading and trailing spaces before anything else.
    const std::string_view trimmed = trim_spaces(url);
    const auto scheme = scheme_of(trimmed);
    if (!scheme) {
        return std::unexpected(kInvalid);
    }
    // A valid scheme that is not web, such as "mailto", gets the kNotWeb sentence rather than
    // kInvalid.
    if (*scheme != "http" && *scheme != "https") {
        return std::unexpected(kNotWeb);
    }
    const std::unique_ptr<CURLU, CurlUrlDeleter> handle(curl_url());
    if (!handle) {
        return std::unexpected(kInvalid);
    }
    const std::string text(trimmed);
    // CURLU_URLENCODE makes libcurl percent-encode characters that need it, instead of rejecting
    // them.
    if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), CURLU_URLENCODE) != CURLUE_OK) {
        return std::unexpected(kInvalid);
    }
    const auto host = url_part(handle.get(), CURLUPART_HOST);
    if (!host || host->empty()) {
        return std::unexpected(kNotWeb);
    }
    const auto user = url_part(handle.get(), CURLUPART_USER);
    const auto password = url_part(handle.get(), CURLUPART_PASSWORD);
    if ((user && !user->empty()) || password) {
        return std::unexpected(kNotWeb);
    }
    // An empty user name ("https://@host/") is dropped, as URL serialisation does.
    if (user && curl_url_set(handle.get(), CURLUPART_USER, nullptr, 0) != CURLUE_OK) {
        return std::unexpected(kInvalid);
    }
    auto serialised = url_part(handle.get(), CURLUPART_URL);
    if (!serialised) {
        return std::unexpected(kInvalid);
    }
    return std::move(*serialised);
}

} // namespace quorvello::host::images
