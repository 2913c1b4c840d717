/*
 * Holds the fixed per-platform adapter table and the protocol's operation names, and answers mode
 * checks and the capabilities document from them. Every value is constexpr, so the table exists
 * before any request and never changes. adapter_table and operation_names hand out spans over it,
 * mode_supported reads one row by platform, and capabilities_document serializes all of it.
 */
#include "publisher/capabilities.h"

#include <array>

namespace quorvello::publisher {
namespace {

using nlohmann::json;

constexpr std::array kDraftingModes = {Mode::Simulation, Mode::Draft, Mode::Assisted};
constexpr std::array kWebhookModes = {Mode::Simulation, Mode::Webhook};
constexpr std::array kArticleApiModes = {Mode::Simulation, Mode::Draft, Mode::Publish,
                                         Mode::Assisted};
constexpr std::array kAssistedModes = {Mode::Simulation, Mode::Assisted};

// Draft-only row: the drafting modes, with draft set and the publish, asset and result flags
// cleared.
constexpr AdapterCapability drafting(Platform platform) {
    return {platform, kDraftingModes, true, false, false, false};
}
// Rows for the article APIs set both draft and publish, and add Publish mode to the drafting
// modes.
constexpr AdapterCapability article_api(Platform platform) {
    return {platform, kArticleApiModes, true, true, false, false};
}
// Platforms handled only by hand: no draft or publish flag, and only simulation and assisted
// modes.
constexpr AdapterCapability assisted_only(Platform platform) {
    return {platform, kAssistedModes, false, false, false, false};
}

// Rows must follow the Platform declaration order, because mode_supported indexes this array with
// the enum's numeric value. A new platform needs its row at the matching position. Webhook is the
// only row with query_result set.
constexpr std::array<AdapterCapability, kPlatformCount> kAdapters = {
    drafting(Platform::WordPress),
    drafting(Platform::WeChat),
    assisted_only(Platform::Zhihu),
    AdapterCapability{Platform::Webhook, kWebhookModes, true, true, false, true},
    article_api(Platform::Ghost),
    article_api(Platform::DevTo),
    article_api(Platform::Hashnode),
    assisted_only(Platform::LinkedIn),
    assisted_only(Platform::Medium),
    assisted_only(Platform::X),
    assisted_only(Platform::Facebook),
    assisted_only(Platform::Instagram),
    assisted_only(Platform::YouTube),
};

constexpr std::array<std::string_view, 11> kOperations = {
    "capabilities", "list", "cancel", "archive",  "prepare",      "submit",
    "run_next",     "poll", "retry",  "reviewed", "network_check"};

} // namespace

std::span<const AdapterCapability> adapter_table() {
    return kAdapters;
}

bool mode_supported(Platform platform, Mode mode) {
    // Linear scan over the row's modes, at most four. `platform` must name one of the table's
    // rows.
    for (Mode listed : kAdapters[static_cast<std::size_t>(platform)].modes) {
        if (listed == mode) {
            return true;
        }
    }
    return false;
}

std::span<const std::string_view> operation_names() {
    return kOperations;
}

json capabilities_document() {
    json operations = json::array();
    for (auto name : kOperations) {
        // Every operation is reported as allowed; the policy carries no per-operation condition.
        operations.push_back({{"op", name}, {"allowed", true}});
    }
    json platforms = json::array();
    for (Platform platform : kAllPlatforms) {
        platforms.push_back(platform_name(platform));
    }
    json adapters = json::array();
    for (const auto &adapter : kAdapters) {
        json modes = json::array();
        for (Mode mode : adapter.modes) {
            modes.push_back(mode_name(mode));
        }
        // content_formats is the same markdown and html pair for every adapter.
        adapters.push_back({{"platform", platform_name(adapter.platform)},
                            {"modes", std::move(modes)},
                            {"draft", adapter.draft},
                            {"publish", adapter.publish},
                            {"upload_assets", adapter.upload_assets},
                            {"query_result", adapter.query_result},
                            {"content_formats", json::array({"markdown", "html"})}});
    }
    // The top-level modes list is written out here rather than derived from the rows, so a new
    // Mode has to be added in both places.
    return json{{"version", 6},
                {"operation_policy", {{"version", 1}, {"operations", std::move(operations)}}},
                {"max_targets", kMaxTargets},
                {"platforms", std::move(platforms)},
                {"modes", json::array({"simulation", "draft", "publish", "assisted", "webhook"})},
                {"adapters", std::move(adapters)},
                {"max_jobs", kMaxJobs},
                {"max_markdown_bytes", kMaxMarkdownBytes}};
}

} // namespace quorvello::publisher
