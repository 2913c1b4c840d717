#include "host/shell/app_scheme.h"

#include "host/app_identity.h"
#include "host/assets/content_policy.h"
#include "platform/memory/gobject_ptr.h"

#include <libsoup/soup.h>

#include <memory>
#include <optional>
#include <string>

namespace quorvello::host::shell {
namespace {

using platform::adopt;
using platform::GObjectPtr;

constexpr std::string_view kBytesPath = "/.bytes/";

struct SchemeSources {
    const assets::AssetTable *table;
    channel::ByteStore *store;
};

void fail(WebKitURISchemeRequest *request, const char *message) {
    GError *error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message);
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

void respond(WebKitURISchemeRequest *request, std::string content, const char *mime_type,
             std::string_view content_security_policy = {}) {
    // The GBytes takes the string over, so the body is never copied again.
    auto body = std::make_unique<std::string>(std::move(content));
    const char *data = body->data();
    const std::size_t length = body->size();
    GBytes *bytes = g_bytes_new_with_free_func(
        data, length,
        [](gpointer owned) { std::unique_ptr<std::string>(static_cast<std::string *>(owned)); },
        body.release());
    auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes));
    g_bytes_unref(bytes);

    auto response =
        adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(length)));
    webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), mime_type);
    // These headers replace the response's own, so they carry the content type too.
    SoupMessageHeaders *headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_set_content_type(headers, mime_type, nullptr);
    if (!content_security_policy.empty()) {
        soup_message_headers_append(headers, "Content-Security-Policy",
                                    std::string(content_security_policy).c_str());
    }
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

std::optional<std::string> read_body(WebKitURISchemeRequest *request) {
    GInputStream *stream = webkit_uri_scheme_request_get_http_body(request);
    if (stream == nullptr) {
        return std::string();
    }
    auto owned = adopt(stream);
    std::string body;
    std::size_t read = 0;
    do {
        const std::size_t offset = body.size();
        body.resize(offset + (1u << 20));
        if (!g_input_stream_read_all(stream, body.data() + offset, 1u << 20, &read, nullptr,
                                     nullptr)) {
            return std::nullopt;
        }
        body.resize(offset + read);
    } while (read == (1u << 20));
    return body;
}

/// Uploads of large byte arrays: the body is kept in the store and its token is the answer.
void receive_bytes(WebKitURISchemeRequest *request, channel::ByteStore &store) {
    const char *method = webkit_uri_scheme_request_get_http_method(request);
    if (method == nullptr || std::string_view(method) != "POST") {
        fail(request, "Unknown address.");
        return;
    }
    auto body = read_body(request);
    auto kept = body ? store.put(std::move(*body)) : std::nullopt;
    if (!kept) {
        fail(request, "The data could not be handed to Quorvello.");
        return;
    }
    respond(request, std::move(*kept), "text/plain");
}

void serve(WebKitURISchemeRequest *request, gpointer user_data) {
    const auto &sources = *static_cast<const SchemeSources *>(user_data);
    // Only app://localhost/ is ours; any other host of the scheme is refused.
    const std::string expected_prefix = std::string(kAppOrigin) + "/";
    const char *uri = webkit_uri_scheme_request_get_uri(request);
    if (uri == nullptr || !std::string_view(uri).starts_with(expected_prefix)) {
        fail(request, "Unknown address.");
        return;
    }
    const std::string_view path = webkit_uri_scheme_request_get_path(request);
    if (path == kBytesPath) {
        receive_bytes(request, *sources.store);
        return;
    }
    auto asset = sources.table->serve(path);
    if (!asset) {
        fail(request, "The embedded page is missing.");
        return;
    }
    respond(request, std::move(asset->bytes), asset->mime_type.c_str(),
            asset->is_html ? assets::kContentSecurityPolicy : std::string_view());
}

} // namespace

void register_app_scheme(WebKitWebContext *context, const assets::AssetTable &table,
                         channel::ByteStore &store) {
    const std::string scheme(kAppScheme);
    auto sources = std::make_unique<SchemeSources>(SchemeSources{&table, &store});
    webkit_web_context_register_uri_scheme(
        context, scheme.c_str(), serve, sources.release(),
        [](gpointer data) { std::unique_ptr<SchemeSources>(static_cast<SchemeSources *>(data)); });
    WebKitSecurityManager *security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

} // namespace quorvello::host::shell
