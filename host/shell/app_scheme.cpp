/*
 * Registers the app scheme with a WebKit context and answers its requests from an asset table.
 * serve checks the address, looks the path up in the table and passes the asset to respond.
 * respond builds a 200 response over the asset's bytes with its MIME type and nosniff, adding the
 * content security policy for HTML only. Any other outcome ends through fail with an error. The
 * table reaches serve as the registration's user data.
 */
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

// Every refusal is reported as a not-found I/O error carrying the message.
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
    // Ownership of the string passes to the GBytes only after data and length are taken. The free
    // function rebuilds the unique_ptr and deletes the string when the last GBytes reference goes.
    GBytes *bytes = g_bytes_new_with_free_func(
        data, length,
        [](gpointer owned) { std::unique_ptr<std::string>(static_cast<std::string *>(owned)); },
        body.release());
    auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes));
    // The stream holds its own reference to the bytes, so this one can be dropped.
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

void serve(WebKitURISchemeRequest *request, gpointer user_data) {
    const auto &table = *static_cast<const assets::AssetTable *>(user_data);
    // Only app://localhost/ is ours; any other host of the scheme is refused.
    const std::string expected_prefix = std::string(kAppOrigin) + "/";
    const char *uri = webkit_uri_scheme_request_get_uri(request);
    if (uri == nullptr || !std::string_view(uri).starts_with(expected_prefix)) {
        fail(request, "Unknown address.");
        return;
    }
    const std::string_view path = webkit_uri_scheme_request_get_path(request);
    auto asset = table.serve(path);
    if (!asset) {
        fail(request, "The embedded page is missing.");
        return;
    }
    respond(request, std::move(asset->bytes), asset->mime_type.c_str(),
            asset->is_html ? assets::kContentSecurityPolicy : std::string_view());
}

} // namespace

// No destroy function is given, so the table is never freed here and must outlive the context. The
// const_cast only fits the gpointer parameter, and serve reads the table through a const
// reference.
void register_app_scheme(WebKitWebContext *context, const assets::AssetTable &table) {
    const std::string scheme(kAppScheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve,
                                           const_cast<assets::AssetTable *>(&table), nullptr);
    WebKitSecurityManager *security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

} // namespace quorvello::host::shell
