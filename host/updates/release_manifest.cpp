/*
 * Turns a release manifest's JSON into a Release for one platform. It stops with one sentence at
 * the first missing or invalid part, checked in this order: the object, the version, the
 * platform's entry, its HTTPS address, its signature.
 */
#include "host/updates/release_manifest.h"

#include <nlohmann/json.hpp>

namespace quorvello::host::updates {
namespace {

// A present value that is not a string, such as "version": 3, counts as absent.
std::optional<std::string> optional_text(const nlohmann::json &object, const char *key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

} // namespace

std::expected<Release, std::string> parse_release_manifest(std::string_view text,
                                                           std::string_view platform) {
    // With exceptions off, malformed text gives a discarded value, which fails the object check
    // below.
    const auto manifest = nlohmann::json::parse(text, nullptr, false);
    if (!manifest.is_object()) {
        return std::unexpected(std::string("The release manifest is not a JSON object."));
    }
    const auto version_text = optional_text(manifest, "version");
    const auto version = version_text ? parse_release_version(*version_text) : std::nullopt;
    if (!version) {
        return std::unexpected(std::string("The release manifest names an invalid version."));
    }
    const auto platforms = manifest.find("platforms");
    if (platforms == manifest.end() || !platforms->is_object() ||
        !platforms->contains(std::string(platform)) ||
        !(*platforms)[std::string(platform)].is_object()) {
        return std::unexpected("The release manifest has no entry for " + std::string(platform) +
                               ".");
    }
    const auto &entry = (*platforms)[std::string(platform)];
    Release release{.version = *version,
                    .notes = optional_text(manifest, "notes"),
                    .pub_date = optional_text(manifest, "pub_date"),
                    .url = optional_text(entry, "url").value_or(""),
                    .signature = optional_text(entry, "signature").value_or("")};
    if (!release.url.starts_with("https://")) {
        return std::unexpected(std::string("The release's download address is not HTTPS."));
    }
    // Only presence is checked here; the signature's form is not parsed.
    if (release.signature.empty()) {
        return std::unexpected(std::string("The release has no signature."));
    }
    return release;
}

} // namespace quorvello::host::updates
