/*
 * Resolves each platform's base address from a built-in table, which a JSON file named in an
 * environment variable can override. read_override reads that file afresh on every lookup and
 * reports whether the platform's entry is absent, found or broken. platform_base_address trims a
 * found value and falls back to the table only when the entry is absent.
 */
#include "publisher/endpoints.h"

#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>

#include <nlohmann/json.hpp>

#include "publisher/platform_hosts.h"

namespace quorvello::publisher {
namespace {

// Configuration values: where each platform's public API (or web site) lives.
constexpr std::array<std::string_view, kPlatformCount> kBaseAddresses = {
    "",                           // wordpress: the user's own site
    "https://api.weixin.qq.com",  // wechat: Official Account API
    "https://www.zhihu.com",      // zhihu
    "",                           // webhook: the user's own receiver
    "",                           // ghost: the user's own site
    "https://dev.to",             // devto: articles API host
    "https://gql.hashnode.com",   // hashnode: GraphQL host
    "https://www.linkedin.com",   // linkedin
    "https://medium.com",         // medium
    "https://x.com",              // x
    "https://www.facebook.com",   // facebook
    "https://www.instagram.com",  // instagram
    "https://studio.youtube.com", // youtube: creator studio
};

// Size cap on the override file; reading one byte more than this detects a larger file.
constexpr std::size_t kMaxOverrideFileBytes = 64 * 1024;

enum class OverrideLookup { Absent, Found, Broken };

OverrideLookup read_override(Platform platform, std::string &out) {
    const char *path = std::getenv("QUORVELLO_PUBLISHER_ENDPOINTS");
    if (path == nullptr || *path == '\0') {
        return OverrideLookup::Absent;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return OverrideLookup::Broken;
    }
    // The buffer is one byte larger than the cap: a gcount of 65537 means the file is too big, and
    // it counts as broken rather than being parsed truncated.
    std::string text(kMaxOverrideFileBytes + 1, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(file.gcount()));
    if (text.size() > kMaxOverrideFileBytes) {
        return OverrideLookup::Broken;
    }
    const auto parsed = nlohmann::json::parse(text, nullptr, false);
    if (!parsed.is_object()) {
        return OverrideLookup::Broken;
    }
    // Entries for other platforms are not checked, so a malformed entry breaks only its own
    // platform.
    const auto it = parsed.find(std::string(platform_name(platform)));
    if (it == parsed.end()) {
        return OverrideLookup::Absent;
    }
    if (!it->is_string()) {
        return OverrideLookup::Broken;
    }
    out = it->get<std::string>();
    return OverrideLookup::Found;
}

} // namespace

std::optional<std::string> builtin_base_address(Platform platform) {
    // Indexed by the enum's numeric value, so the table order must match Platform's declaration
    // order.
    const std::string_view address = kBaseAddresses[static_cast<std::size_t>(platform)];
    if (address.empty()) {
        return std::nullopt;
    }
    return std::string(address);
}

std::optional<std::string> platform_base_address(Platform platform) {
    std::string replaced;
    switch (read_override(platform, replaced)) {
    case OverrideLookup::Found:
        // Trailing slashes are dropped, so "host/" becomes "host"; a value that is empty or only
        // slashes becomes nullopt.
        while (!replaced.empty() && replaced.back() == '/') {
            replaced.pop_back();
        }
        return replaced.empty() ? std::nullopt : std::optional<std::string>(replaced);
    // A broken lookup yields nullopt without falling back to the table.
    case OverrideLookup::Broken:
        return std::nullopt;
    case OverrideLookup::Absent:
        break;
    }
    return builtin_base_address(platform);
}

std::string route_check_site() {
    // The table has no Ghost entry, so only a found override returns here; with a broken file or
    // no entry the project's site is used.
    if (auto replaced = platform_base_address(Platform::Ghost)) {
        return std::move(*replaced);
    }
    return std::string(hosts::kGhostProject);
}

} // namespace quorvello::publisher
