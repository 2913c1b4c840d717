#pragma once

#include "publisher/http_transport.h"
#include "publisher/remote.h"

namespace quorvello::publisher {

/// Dispatches a publish or draft delivery to its platform's adapter: WordPress and WeChat
/// drafts, the Ghost, DEV and Hashnode article APIs. Any other platform fails with the
/// sentence that points to the mode it supports; nothing is sent then.
Delivery run_platform_adapter(const DeliveryContext &context, const ExchangeDeps &deps);

} // namespace quorvello::publisher
