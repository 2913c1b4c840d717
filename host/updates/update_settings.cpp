/*
 * Builds the update settings: shipped defaults for the manifest address, the statistics address
 * and the public key, optionally overridden by a JSON file named in an environment variable, plus
 * the installer command line. update_settings_from_environment starts from the defaults, reads the
 * file through read_settings_file and checks each key present, refusing the whole file at the
 * first key of the wrong kind; absent keys keep their defaults. installer_command turns the
 * settings and a package path into an argument list.
 */
#include "host/updates/update_settings.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>

#include <unistd.h>

namespace quorvello::host::updates {
namespace {

// The maker's deployment: the release manifest and the statistics service on its web origin,
// and the public half of its release signing key (the secret half never enters the sources).
constexpr std::string_view kEndpoint = "https://quorvello.app/updates/stable.json";
constexpr std::string_view kStatistics = "https://quorvello.app/api/desktop/events";
// Kept in the same Base64 public-key-file form as the pubkey setting; the tests parse it and
// expect 152 characters.
constexpr std::string_view kPublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMzE1QUQ2QzA1REQ5MEJFOQpSV1RwQzlsZHdOWmFN"
    "YUlxR29XRW8wTks2K25nSm5GbVFRMmdwYld2YzZXQzdJSHZ5MlZrRjR6ego=";

// A settings file may hold at most 64 KiB.
constexpr std::size_t kMaxSettingsFileBytes = 64 * 1024;

std::expected<nlohmann::json, std::string> read_settings_file(const char *path) {
    const std::string broken = std::string("The update settings file ") + path + " cannot be used.";
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::unexpected(broken);
    }
    // Reads at most one byte past the limit: a 65536-byte file fits, while a 65537th byte leaves
    // the size at 65537, which is refused below.
    std::string text(kMaxSettingsFileBytes + 1, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(file.gcount()));
    // With exceptions off, bad JSON parses to a discarded value that is not an object, so a single
    // is_object test refuses both bad text and JSON like [].
    auto parsed = nlohmann::json::parse(text, nullptr, false);
    if (text.size() > kMaxSettingsFileBytes || !parsed.is_object()) {
        return std::unexpected(broken);
    }
    return parsed;
}

bool replace_address(const nlohmann::json &file, const char *key, std::string &out) {
    const auto found = file.find(key);
    if (found == file.end()) {
        return true;
    }
    if (!found->is_string() || !found->get<std::string>().starts_with("https://")) {
        return false;
    }
    out = found->get<std::string>();
    return true;
}

} // namespace

UpdateSettings default_update_settings() {
    UpdateSettings settings;
    settings.endpoint = kEndpoint;
    settings.statistics = kStatistics;
    settings.pubkey = kPublicKey;
    return settings;
}

std::expected<UpdateSettings, std::string> update_settings_from_environment() {
    UpdateSettings settings = default_update_settings();
    // An unset or empty variable means the shipped defaults.
    const char *path = std::getenv(std::string(kSettingsVariable).c_str());
    if (path == nullptr || *path == '\0') {
        return settings;
    }
    auto file = read_settings_file(path);
    if (!file) {
        return std::unexpected(file.error());
    }
    const std::string wrong =
        std::string("The update settings file ") + path + " holds a setting of the wrong kind.";
    if (!replace_address(*file, "endpoint", settings.endpoint) ||
        !replace_address(*file, "statistics", settings.statistics)) {
        return std::unexpected(wrong);
    }
    if (const auto key = file->find("pubkey"); key != file->end()) {
        if (!key->is_string()) {
            return std::unexpected(wrong);
        }
        settings.pubkey = key->get<std::string>();
    }
    if (const auto installer = file->find("installer"); installer != file->end()) {
        // A present installer must be a non-empty array of non-empty strings; the words replace
        // any earlier list rather than adding to it.
        if (!installer->is_array() || installer->empty()) {
            return std::unexpected(wrong);
        }
        settings.installer.clear();
        for (const auto &word : *installer) {
            if (!word.is_string() || word.get<std::string>().empty()) {
                return std::unexpected(wrong);
            }
            settings.installer.push_back(word.get<std::string>());
        }
    }
    if (const auto seconds = file->find("download_timeout_seconds"); seconds != file->end()) {
        // The timeout must lie between 1 and 24 * 3600 = 86400 seconds; a string such as "600"
        // fails is_number_unsigned.
        if (!seconds->is_number_unsigned() || seconds->get<std::uint64_t>() == 0 ||
            seconds->get<std::uint64_t>() > 24 * 3600) {
            return std::unexpected(wrong);
        }
        settings.download_timeout = std::chrono::seconds(seconds->get<std::uint64_t>());
    }
    if (const auto bytes = file->find("max_download_bytes"); bytes != file->end()) {
        // Zero is refused, but there is no upper bound on the download size.
        if (!bytes->is_number_unsigned() || bytes->get<std::uint64_t>() == 0) {
            return std::unexpected(wrong);
        }
        settings.max_download_bytes = bytes->get<std::uint64_t>();
    }
    return settings;
}

std::vector<std::string> installer_command(const UpdateSettings &settings,
                                           const std::string &package) {
    std::vector<std::string> command = settings.installer;
    // An empty installer list selects the system package tool.
    if (command.empty()) {
        // Passive: apt-get asks nothing (-y); pkexec shows the system's approval prompt.
        if (::geteuid() != 0) {
            command.emplace_back("/usr/bin/pkexec");
        }
        command.insert(command.end(), {"/usr/bin/apt-get", "install", "-y"});
    }
    // The package path always ends the list as a single argument, whichever installer was chosen.
    command.push_back(package);
    return command;
}

} // namespace quorvello::host::updates
