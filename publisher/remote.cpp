/*
 * Builds the table of remote services by wrapping the adapter, Webhook, Webhook status and
 * route-check modules in closures, and keeps the program-wide table that sends through libcurl and
 * reads the system clock.
 */
#include "publisher/remote.h"

#include "publisher/adapters.h"
#include "publisher/curl_transport.h"
#include "publisher/route_check.h"
#include "publisher/webhook.h"

namespace quorvello::publisher {

RemoteServices remote_services_with(ExchangeDeps deps) {
    RemoteServices services;
    // Each closure captures deps by value, so the returned table stays usable after the caller's
    // ExchangeDeps is gone.
    services.run_adapter = [deps](const DeliveryContext &context) {
        return run_platform_adapter(context, deps);
    };
    services.deliver_webhook = [deps](const DeliveryContext &context) {
        return deliver_webhook(context, deps);
    };
    services.webhook_status = [deps](const DeliveryContext &context, const Delivery &existing) {
        return request_webhook_status(context, existing, deps);
    };
    // The route check takes only the transport from deps.
    services.check_route = [deps](const NetworkConfig &network, const Target &target) {
        return check_route(network, target, deps.transport);
    };
    return services;
}

const RemoteServices &default_remote_services() {
    // A function-local static: built once on the first call, with initialization made thread-safe
    // by the language, and alive until the program ends.
    static const RemoteServices services =
        remote_services_with(ExchangeDeps{curl_transport(), system_clock_seconds});
    return services;
}

} // namespace quorvello::publisher
