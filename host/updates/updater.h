#pragma once

#include "engine/jobs/cancellation_token.h"
#include "host/updates/https_client.h"
#include "host/updates/release_manifest.h"
#include "host/updates/update_settings.h"

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace quorvello::host::updates {

/// The one sentence every failed download or signature check answers.
inline constexpr std::string_view kDownloadFailed =
    "Download or signature verification failed. Nothing was installed. Try again.";
/// The one sentence a failed installation answers.
inline constexpr std::string_view kInstallFailed =
    "Installation did not complete. Your work is preserved. Retry after checking system "
    "permissions.";

/// Why a download was refused, for the log and the tests; the page sees kDownloadFailed.
struct DownloadFailure {
    std::string reason;
};

/// Verifies the minisign `signature` of the file at `path` with `pubkey` (any form
/// parse_minisign_key takes) and requires its trusted comment to name `version`.
[[nodiscard]] std::expected<void, std::string> verify_update_file(const std::filesystem::path &path,
                                                                  const std::string &signature,
                                                                  const std::string &pubkey,
                                                                  const ReleaseVersion &version);

/// The application's update facility: finds a newer release in the manifest, downloads its
/// package into a private temporary file (0600, removed on every failure), verifies its
/// signature and hands it to the installer. One update handle at a time: a check releases the
/// previous one (and its file). Thread-safe; a download or installation holds the facility.
class Updater {
public:
    /// `running` is the version of this program; releases not newer are "nothing found".
    Updater(UpdateSettings settings, ReleaseVersion running);
    ~Updater();
    Updater(const Updater &) = delete;
    Updater &operator=(const Updater &) = delete;

    /// Fetches the manifest: the newer release for this platform, or nothing when the manifest
    /// announces no newer version. One sentence when the manifest cannot be fetched or is not
    /// valid (no JSON, no entry for this platform, an invalid version, an address that is not
    /// HTTPS).
    [[nodiscard]] std::expected<std::optional<Release>, std::string>
    check(std::chrono::milliseconds timeout);

    /// Downloads and verifies the release the last check found. On success the package waits
    /// for install(); on failure nothing is left on disk.
    [[nodiscard]] std::expected<void, DownloadFailure>
    download(std::chrono::milliseconds timeout,
             const std::function<void(const DownloadEvent &)> &events,
             const jobs::CancellationToken *token);

    /// Runs the installer on the verified package and waits for it; the package is removed
    /// afterwards either way. One sentence when there is nothing verified to install or the
    /// installer did not succeed.
    [[nodiscard]] std::expected<void, std::string> install();

    /// The verified package waiting for install(), if any.
    [[nodiscard]] std::optional<std::filesystem::path> ready_package() const;

    /// The folder for downloads: TMPDIR, or /tmp.
    [[nodiscard]] static std::filesystem::path download_folder();

private:
    void release_package();
    UpdateSettings m_settings;
    ReleaseVersion m_running;
    mutable std::mutex m_mutex;
    std::optional<Release> m_found;
    std::optional<std::filesystem::path> m_ready;
    /// One download or installation at a time.
    std::mutex m_busy;
};

} // namespace quorvello::host::updates
