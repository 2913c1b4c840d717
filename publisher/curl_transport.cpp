/*
 * Sends one HTTPS request with libcurl and returns the status and body, or a setup or exchange
 * error. send_with_curl validates the network configuration and creates a fresh easy handle. It
 * then applies the common and trust options, builds the header list and applies the route before
 * performing the transfer. Any failure before the transfer is a Setup error; a failed transfer, an
 * overflowing body or a missing status is an Exchange error. The body sink and header list are
 * owned locally and freed when the call returns, and curl_transport wraps the call as a Transport
 * with fixed limits.
 */
#include "publisher/curl_transport.h"

#include "engine/jobs/result.h"

#include <cstdlib>
#include <memory>

#include <curl/curl.h>

namespace quorvello::publisher {
namespace {

constexpr const char *kCannotInitialize = "Could not initialize network routing.";
constexpr const char *kProxyRejected = "Could not configure the custom proxy.";

struct EasyDeleter {
    void operator()(CURL *handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct ListDeleter {
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

// Setup errors arise before curl_easy_perform, so nothing has been sent; all of them carry the
// network error code.
std::unexpected<TransportError> setup_error(const char *message) {
    return std::unexpected(
        TransportError{TransportError::Kind::Setup, PublishError{ErrorCode::Network, message}});
}

std::unexpected<TransportError> exchange_error() {
    return std::unexpected(TransportError{TransportError::Kind::Exchange,
                                          PublishError{ErrorCode::Network, "No answer."}});
}

/// Collects the body and stops the transfer once it would pass the limit.
struct BodySink {
    std::string body;
    bool overflow = false;
};

// libcurl may call this many times per response, each time with a chunk of size*count bytes. The
// running total is checked before appending, so the body never holds more than kMaxAnswerBytes.
extern "C" std::size_t collect_body(char *data, std::size_t size, std::size_t count, void *user) {
    auto *sink = static_cast<BodySink *>(user);
    const std::size_t length = size * count;
    if (sink->body.size() + length > kMaxAnswerBytes) {
        // The flag makes send_with_curl report the overflow as a failed exchange, even though a
        // partial body was collected.
        sink->overflow = true;
        return 0; // libcurl ends the transfer with a write error
    }
    sink->body.append(data, length);
    return length;
}

bool global_init() {
    // The function-local static runs curl_global_init once per process, and its result is reused
    // on every later call, including a failure.
    static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ok;
}

bool https_proxy_supported() {
    const curl_version_info_data *info = curl_version_info(CURLVERSION_NOW);
    // Asks the linked libcurl whether it was built with HTTPS-proxy support.
    return info != nullptr && (info->features & CURL_VERSION_HTTPS_PROXY) != 0;
}

/// The trust store: the system one unless the standard variables name another, which is how
/// the curl tool behaves and how a deployment adds its own authority.
bool set_trust(CURL *curl) {
    // The && chain stops setting options at the first failure and then reports false.
    bool ok = true;
    if (const char *file = std::getenv("SSL_CERT_FILE"); file != nullptr && *file != '\0') {
        ok = ok && curl_easy_setopt(curl, CURLOPT_CAINFO, file) == CURLE_OK;
        // The proxy counterparts check a TLS proxy's certificate against the same store.
        ok = ok && curl_easy_setopt(curl, CURLOPT_PROXY_CAINFO, file) == CURLE_OK;
    }
    if (const char *dir = std::getenv("SSL_CERT_DIR"); dir != nullptr && *dir != '\0') {
        ok = ok && curl_easy_setopt(curl, CURLOPT_CAPATH, dir) == CURLE_OK;
        ok = ok && curl_easy_setopt(curl, CURLOPT_PROXY_CAPATH, dir) == CURLE_OK;
    }
    ok = ok && curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
    // Level 2 requires the server certificate to match the host name.
    ok = ok && curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
    ok = ok && curl_easy_setopt(curl, CURLOPT_PROXY_SSL_VERIFYPEER, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(curl, CURLOPT_PROXY_SSL_VERIFYHOST, 2L) == CURLE_OK;
    return ok;
}

bool set_common(CURL *curl, const HttpRequest &request, const ClientLimits &limits,
                BodySink &sink) {
    bool ok = curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str()) == CURLE_OK;
    ok = ok && curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK;
    // Redirects are not followed, so a 3xx status comes back to the caller as an ordinary
    // response.
    ok = ok && curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK;
    // Keeps libcurl from using signals for its timeouts, which matters when transfers run on more
    // than one thread.
    ok = ok && curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                                static_cast<long>(limits.connect.count())) == CURLE_OK;
    ok = ok && curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS,
                                static_cast<long>(limits.total.count())) == CURLE_OK;
    ok = ok && curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect_body) == CURLE_OK;
    ok = ok && curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink) == CURLE_OK;
    // Any method other than Head is sent as POST with the request body.
    if (request.method == HttpRequest::Method::Head) {
        ok = ok && curl_easy_setopt(curl, CURLOPT_NOBODY, 1L) == CURLE_OK;
    } else {
        ok = ok && curl_easy_setopt(curl, CURLOPT_POST, 1L) == CURLE_OK;
        ok = ok && curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                                    static_cast<curl_off_t>(request.body.size())) == CURLE_OK;
        // POSTFIELDS keeps only the pointer, so request.body must stay alive until
        // curl_easy_perform returns; it does here, because the request is a parameter of
        // send_with_curl.
        ok = ok && curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data()) == CURLE_OK;
    }
    return ok && set_trust(curl);
}

/// Exactly the request's headers: libcurl's own Accept and Expect are removed.
std::expected<HeaderList, TransportError> build_headers(const HttpRequest &request) {
    HeaderList list;
    bool has_accept = false;
    // curl_slist_append returns the list head or nullptr. On nullptr the existing list is still
    // owned by `list` and is freed on return.
    auto append = [&list](const std::string &line) {
        curl_slist *grown = curl_slist_append(list.get(), line.c_str());
        if (grown == nullptr) {
            return false;
        }
        // The old pointer is released first because `grown` may be the same head; a reset without
        // the release would free the list just taken over.
        static_cast<void>(list.release());
        list.reset(grown);
        return true;
    };
    for (const auto &[name, value] : request.headers) {
        // The request fails before anything is sent when the name is empty or contains a colon, or
        // when has_control_characters flags the name or the value.
        if (name.empty() || has_control_characters(name) || has_control_characters(value) ||
            name.find(':') != std::string::npos) {
            return setup_error(kCannotInitialize);
        }
        // The comparison ignores case, so a caller's accept header also suppresses the blank
        // Accept added below.
        has_accept = has_accept || curl_strequal(name.c_str(), "Accept") != 0;
        // In libcurl's list syntax "Name;" sends a header with an empty value, while "Name:" with
        // nothing after it would remove the header.
        if (!append(value.empty() ? name + ";" : name + ": " + value)) {
            return setup_error(kCannotInitialize);
        }
    }
    // The bare "Accept:" and "Expect:" entries delete libcurl's default Accept header and its
    // Expect: 100-continue on POST bodies.
    if ((!has_accept && !append("Accept:")) || !append("Expect:")) {
        return setup_error(kCannotInitialize);
    }
    return list;
}

std::expected<void, TransportError> set_route(CURL *curl, const NetworkConfig &network,
                                              const std::string &key) {
    // Only Custom continues past the switch to configure the proxy.
    switch (route_for(network, key)) {
    case Route::System:
        return {};
    case Route::Direct:
        // An empty proxy disables the environment's proxies too; "*" exempts every host.
        if (curl_easy_setopt(curl, CURLOPT_PROXY, "") != CURLE_OK ||
            curl_easy_setopt(curl, CURLOPT_NOPROXY, "*") != CURLE_OK) {
            return setup_error(kCannotInitialize);
        }
        return {};
    case Route::Custom:
        break;
    }
    // An https: proxy needs a libcurl with HTTPS-proxy support; without it the route fails before
    // any connection is made.
    if (network.proxy.starts_with("https:") && !https_proxy_supported()) {
        return setup_error(kProxyRejected);
    }
    bool ok = curl_easy_setopt(curl, CURLOPT_PROXY, network.proxy.c_str()) == CURLE_OK;
    // An empty list overrides no_proxy from the environment: every host uses the proxy.
    ok = ok && curl_easy_setopt(curl, CURLOPT_NOPROXY, "") == CURLE_OK;
    // Proxy credentials are set only when either part is non-empty, so a proxy without a login
    // gets no authentication options.
    if (!network.username.empty() || !network.password.empty()) {
        ok = ok &&
             curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, network.username.c_str()) == CURLE_OK;
        ok = ok &&
             curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, network.password.c_str()) == CURLE_OK;
    }
    if (!ok) {
        return setup_error(kProxyRejected);
    }
    return {};
}

} // namespace

std::expected<HttpResponse, TransportError> send_with_curl(const NetworkConfig &network,
                                                           const HttpRequest &request,
                                                           const ClientLimits &limits) {
    // Validation comes first, so a bad configuration fails before libcurl is even initialised.
    if (auto valid = validate_network(network); !valid) {
        return std::unexpected(TransportError{TransportError::Kind::Setup, valid.error()});
    }
    if (!global_init()) {
        return setup_error(kCannotInitialize);
    }
    EasyHandle curl(curl_easy_init());
    if (!curl) {
        return setup_error(kCannotInitialize);
    }
    BodySink sink;
    if (!set_common(curl.get(), request, limits, sink)) {
        return setup_error(kCannotInitialize);
    }
    // `headers` must outlive curl_easy_perform, because CURLOPT_HTTPHEADER keeps the list pointer
    // rather than a copy.
    auto headers = TRY(build_headers(request));
    if (curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get()) != CURLE_OK) {
        return setup_error(kCannotInitialize);
    }
    TRY(set_route(curl.get(), network, request.route_key));
    if (curl_easy_perform(curl.get()) != CURLE_OK || sink.overflow) {
        return exchange_error();
    }
    long status = 0;
    // A zero code means no HTTP status arrived. Non-2xx statuses are returned as responses for the
    // caller to judge.
    if (curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status == 0) {
        return exchange_error();
    }
    return HttpResponse{status, std::move(sink.body)};
}

Transport curl_transport(ClientLimits limits) {
    // `limits` is captured by value, so the Transport keeps its own copy.
    return [limits](const NetworkConfig &network, const HttpRequest &request) {
        return send_with_curl(network, request, limits);
    };
}

} // namespace quorvello::publisher
