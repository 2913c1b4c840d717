#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace quorvello::host::updates {

/// The manifest's key for this build's downloads.
inline constexpr std::string_view kPlatformKey = "linux-x86_64";

/// The environment variable that may name a JSON file replacing the compiled-in settings
/// (any subset of "endpoint", "pubkey", "statistics", "installer", "download_timeout_seconds",
/// "max_download_bytes"); for testing a deployment.
inline constexpr std::string_view kSettingsVariable = "QUORVELLO_UPDATES";

/// Where updates come from and how they are installed.
struct UpdateSettings {
    /// The release manifest's HTTPS address.
    std::string endpoint;
    /// The signing public key: the minisign public-key file in Base64 (152 letters).
    std::string pubkey;
    /// The statistics service's HTTPS address (events are POSTed there).
    std::string statistics;
    /// The installer command; the verified package's path is appended as its last argument.
    /// Empty: the system's package installer (apt-get, through pkexec unless running as root).
    std::vector<std::string> installer;
    /// The longest a download may take.
    std::chrono::seconds download_timeout{600};
    /// The largest download accepted; a larger one stops.
    std::uint64_t max_download_bytes = 512ull * 1024 * 1024;
};

/// The compiled-in deployment settings.
[[nodiscard]] UpdateSettings default_update_settings();

/// The settings in effect: the defaults, with the members of the JSON file named by
/// QUORVELLO_UPDATES (when set) replacing theirs. One sentence when that file cannot be read
/// or holds a member of the wrong kind; addresses must be HTTPS.
[[nodiscard]] std::expected<UpdateSettings, std::string> update_settings_from_environment();

/// The installer's whole command line for `package`.
[[nodiscard]] std::vector<std::string> installer_command(const UpdateSettings &settings,
                                                         const std::string &package);

} // namespace quorvello::host::updates
