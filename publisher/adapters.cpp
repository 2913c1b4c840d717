/*
 * Routes each delivery by its target's platform. WordPress and WeChat go to their own adapters,
 * and Ghost, DEV and Hashnode share the article API path. Every other platform gets a Failed
 * delivery whose message points the user to another mode.
 */
#include "publisher/adapters.h"

#include "publisher/article_adapters.h"
#include "publisher/draft_adapters.h"

namespace quorvello::publisher {

Delivery run_platform_adapter(const DeliveryContext &context, const ExchangeDeps &deps) {
    const Target &target = context.target;
    // A refusal carries the target and the message only, with no remote id and no link.
    auto refuse = [&target](const char *message) {
        return Delivery{target, Status::Failed, message, std::nullopt, std::nullopt};
    };
    switch (target.platform) {
    case Platform::WordPress:
        return run_wordpress(context, deps);
    case Platform::WeChat:
        return run_wechat(context, deps);
    case Platform::Ghost:
    case Platform::DevTo:
    case Platform::Hashnode:
        return run_article_api(context, deps);
    case Platform::Zhihu:
    case Platform::Webhook:
        return refuse("Use the supported destination mode.");
    case Platform::LinkedIn:
        return refuse("Use assisted publishing for LinkedIn.");
    case Platform::Medium:
        return refuse("Use assisted publishing for Medium.");
    case Platform::X:
    case Platform::Facebook:
    case Platform::Instagram:
    case Platform::YouTube:
        return refuse("Use assisted publishing for this platform.");
    }
    // Reached only when the platform holds a value outside the listed enumerators.
    return refuse("Use the supported destination mode.");
}

} // namespace quorvello::publisher
