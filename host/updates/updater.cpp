/*
 * Finds, fetches, verifies and installs application updates. check() reads the manifest and
 * remembers a newer release in m_found. download() streams that release's package into a
 * PrivateDownload and checks its minisign signature; only after that does it keep the file and
 * record the path in m_ready. install() passes that path to the installer and then deletes the
 * file. m_busy is taken without waiting, so a download or installation never overlaps another,
 * while m_mutex guards m_found and m_ready so ready_package() can answer at any time.
 */
#include "host/updates/updater.h"

#include "host/updates/minisign.h"
#include "platform/files/file_descriptor.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace quorvello::host::updates {
namespace {

// A manifest is a few kilobytes of JSON with release notes; far more is not a manifest.
constexpr std::size_t kMaxManifestBytes = 1024 * 1024;
// The download is read back for signature checking in chunks of this size, so memory use does not
// grow with the package.
constexpr std::size_t kReadChunk = 1024 * 1024;

/// A private temporary file for a download, removed when dropped unless kept.
class PrivateDownload {
public:
    // mkostemps replaces the six X's with random characters and keeps the last 4 characters
    // (".deb") as a suffix, creating the file exclusively so an existing name is never reused.
    static std::expected<PrivateDownload, std::string> create(const std::filesystem::path &folder) {
        // The name ends in .deb: apt-get takes only such paths as package files.
        std::string pattern = (folder / "quorvello-update-XXXXXX.deb").string();
        const int fd = ::mkostemps(pattern.data(), 4, O_CLOEXEC); // mode 0600
        if (fd < 0) {
            return std::unexpected(
                std::string("No temporary file could be made for the download."));
        }
        return PrivateDownload(platform::FileDescriptor(fd), pattern);
    }
    // The source is marked kept so its destructor does not delete the file the new object now
    // owns.
    PrivateDownload(PrivateDownload &&other) noexcept
        : m_fd(std::move(other.m_fd)), m_path(std::move(other.m_path)), m_keep(other.m_keep) {
        other.m_keep = true;
    }
    PrivateDownload &operator=(PrivateDownload &&) = delete;
    ~PrivateDownload() {
        if (!m_keep) {
            std::error_code ignored;
            std::filesystem::remove(m_path, ignored);
        }
    }
    int fd() const { return m_fd.get(); }
    const std::filesystem::path &path() const { return m_path; }
    /// Closes the file and keeps it on disk.
    std::expected<std::filesystem::path, std::string> keep() {
        // fsync comes before close so the bytes are on disk before the path is handed on; close is
        // checked too, since a deferred write error can surface there. On failure m_keep stays
        // false and the destructor removes the file.
        if (::fsync(m_fd.get()) != 0 || m_fd.close() != 0) {
            return std::unexpected(std::string("The download could not be written to disk."));
        }
        m_keep = true;
        return m_path;
    }

private:
    PrivateDownload(platform::FileDescriptor fd, std::filesystem::path path)
        : m_fd(std::move(fd)), m_path(std::move(path)) {}
    platform::FileDescriptor m_fd;
    std::filesystem::path m_path;
    bool m_keep = false;
};

/// Runs `command` without a shell and waits; true when it exits with status 0.
bool run_and_wait(const std::vector<std::string> &command) {
    // argv points into the strings of `command`, which outlives the spawn; the const_cast only
    // fits posix_spawn's char *const[] parameter.
    std::vector<char *> argv;
    for (const std::string &word : command) {
        argv.push_back(const_cast<char *>(word.c_str()));
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    // argv[0] is run as the path given, with no PATH search, and gets this process's environment;
    // a spawn failure counts as a failed run.
    if (::posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return false;
    }
    int status = 0;
    // A wait interrupted by a signal is retried; any other waitpid error gives up. A child killed
    // by a signal fails WIFEXITED, so it counts as failure.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

std::expected<void, std::string> verify_update_file(const std::filesystem::path &path,
                                                    const std::string &signature,
                                                    const std::string &pubkey,
                                                    const ReleaseVersion &version) {
    // The key, the signature and its version are all checked before the file is opened, so a
    // mismatch fails without reading the download.
    auto key = parse_minisign_key(pubkey);
    if (!key) {
        return std::unexpected(key.error());
    }
    auto parsed = parse_minisign_signature(signature);
    if (!parsed) {
        return std::unexpected(parsed.error());
    }
    // The signature must say which release it was made for, so that an older signed package
    // cannot be served as a newer one.
    if (signed_version(parsed->trusted_comment) != version.text()) {
        return std::unexpected("The signature was not made for version " + version.text() + ".");
    }
    platform::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) {
        return std::unexpected(std::string("The download cannot be read."));
    }
    SignatureCheck check(*key, std::move(*parsed));
    std::string buffer(kReadChunk, '\0');
    for (;;) {
        // Interrupted reads are retried, any other read error stops the check, and a read of 0
        // bytes marks the end of the file.
        const ssize_t got = ::read(file.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return std::unexpected(std::string("The download cannot be read."));
        }
        if (got == 0) {
            break;
        }
        check.update(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    }
    return check.finish();
}

Updater::Updater(UpdateSettings settings, ReleaseVersion running)
    : m_settings(std::move(settings)), m_running(running) {}

// Deletes any verified package not yet installed when the updater goes away.
Updater::~Updater() {
    release_package();
}

std::filesystem::path Updater::download_folder() {
    // Only an absolute TMPDIR is used; an unset, empty or relative value falls back to /tmp.
    const char *folder = std::getenv("TMPDIR");
    return folder != nullptr && *folder == '/' ? std::filesystem::path(folder)
                                               : std::filesystem::path("/tmp");
}

// Takes m_mutex itself, so each caller calls it before locking m_mutex, never while holding it.
void Updater::release_package() {
    std::lock_guard lock(m_mutex);
    if (m_ready) {
        std::error_code ignored;
        std::filesystem::remove(*m_ready, ignored);
        m_ready.reset();
    }
}

std::expected<std::optional<Release>, std::string>
Updater::check(std::chrono::milliseconds timeout) {
    {
        // The busy lock is held only while the previous package and release are discarded; the
        // manifest fetch below runs without it.
        std::unique_lock busy(m_busy, std::try_to_lock);
        if (!busy.owns_lock()) {
            return std::unexpected(std::string("An update is being downloaded or installed."));
        }
        release_package();
        std::lock_guard lock(m_mutex);
        m_found.reset();
    }
    auto answer = https_get(m_settings.endpoint, timeout, kMaxManifestBytes);
    if (!answer) {
        return std::unexpected(answer.error());
    }
    if (answer->status != 200) {
        return std::unexpected("The update server answered " + std::to_string(answer->status) +
                               ".");
    }
    auto release = parse_release_manifest(answer->body, kPlatformKey);
    if (!release) {
        return std::unexpected(release.error());
    }
    // A release at or below the running version is reported as nothing found, and m_found stays
    // empty, so a later download() refuses.
    if (release->version <= m_running) {
        return std::optional<Release>();
    }
    std::lock_guard lock(m_mutex);
    m_found = *release;
    return std::optional<Release>(std::move(*release));
}

std::expected<void, DownloadFailure>
Updater::download(std::chrono::milliseconds timeout,
                  const std::function<void(const DownloadEvent &)> &events,
                  const jobs::CancellationToken *token) {
    std::unique_lock busy(m_busy, std::try_to_lock);
    if (!busy.owns_lock()) {
        return std::unexpected(DownloadFailure{"An update is being downloaded or installed."});
    }
    // Any earlier package is deleted before a new download begins, so at most one package file is
    // kept.
    release_package();
    std::optional<Release> release;
    {
        std::lock_guard lock(m_mutex);
        release = m_found;
    }
    if (!release) {
        return std::unexpected(DownloadFailure{"No update was found to download."});
    }
    auto file = PrivateDownload::create(download_folder());
    if (!file) {
        return std::unexpected(DownloadFailure{file.error()});
    }
    // The shorter limit wins: a 900000 ms timeout with the default 600 s setting gives 600000 ms.
    const auto limit = std::min<std::chrono::milliseconds>(timeout, m_settings.download_timeout);
    if (auto fetched = https_download(release->url, file->fd(), limit,
                                      m_settings.max_download_bytes, events, token);
        !fetched) {
        return std::unexpected(DownloadFailure{fetched.error()});
    }
    auto kept_path = file->path();
    // The file is verified by path while `file` still owns it, so a failed check returns and the
    // destructor deletes the download.
    if (auto verified =
            verify_update_file(kept_path, release->signature, m_settings.pubkey, release->version);
        !verified) {
        return std::unexpected(DownloadFailure{verified.error()});
    }
    auto kept = file->keep();
    if (!kept) {
        return std::unexpected(DownloadFailure{kept.error()});
    }
    std::lock_guard lock(m_mutex);
    m_ready = std::move(*kept);
    return {};
}

std::expected<void, std::string> Updater::install() {
    std::unique_lock busy(m_busy, std::try_to_lock);
    if (!busy.owns_lock()) {
        return std::unexpected(std::string("An update is being downloaded or installed."));
    }
    std::optional<std::filesystem::path> package;
    {
        std::lock_guard lock(m_mutex);
        package = m_ready;
    }
    if (!package) {
        return std::unexpected(std::string(kInstallFailed));
    }
    const bool installed = run_and_wait(installer_command(m_settings, package->string()));
    // Installed or not, the package is not offered again: a retry downloads it anew.
    release_package();
    if (!installed) {
        return std::unexpected(std::string(kInstallFailed));
    }
    return {};
}

std::optional<std::filesystem::path> Updater::ready_package() const {
    std::lock_guard lock(m_mutex);
    return m_ready;
}

} // namespace quorvello::host::updates
