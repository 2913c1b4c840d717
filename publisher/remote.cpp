#include "publisher/remote.h"

namespace quorvello::publisher {

const RemoteServices &default_remote_services() {
    // The platform adapters, the Webhook exchange and the route check register here when they
    // are built into the engine.
    static const RemoteServices services;
    return services;
}

} // namespace quorvello::publisher
