/*
 * End-to-end tests of the Updater against a loopback HTTPS server that serves a manifest, a signed
 * package and a statistics endpoint, plus tests of loading the update settings. The fixture points
 * the certificate environment at a test CA, generates a real minisign key, signs a package of
 * about 3 MiB and installs default handlers; each test swaps handlers to model slow, broken or
 * hostile servers. Tests follow the call order check, then download, then ready_package or
 * install. Through the TMPDIR folder they confirm that failed or finished work leaves no update
 * files behind.
 */
#include "host/updates/tests/minisign_tool.h"
#include "host/updates/updater.h"

#include "publisher/tests/loopback.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <sys/stat.h>
#include <thread>

namespace quorvello::host::updates {
namespace {

using namespace std::chrono_literals;
using platform::testing::names_in;
using platform::testing::permission_bits;
using platform::testing::read_bytes;
using platform::testing::ScopedEnv;
using platform::testing::TempFolder;
using publisher::testing::http_answer;
using publisher::testing::HttpsServer;
using publisher::testing::ReceivedRequest;
using publisher::testing::TestCa;
using testing::MinisignTool;

// The version the updater takes as running; only manifests naming a newer version count as found.
const ReleaseVersion kRunning{0, 5, 0};

/// A release server on loopback: the manifest at /updates/stable.json and the package at
/// /q.deb, each answer replaceable by the test.
class UpdateServer {
public:
    // The server calls answer for each request, so handlers assigned after construction take
    // effect on later requests.
    UpdateServer() : m_server([this](const ReceivedRequest &request) { return answer(request); }) {}
    std::string manifest_url() const { return m_server.base() + "/updates/stable.json"; }
    std::string package_url() const { return m_server.base() + "/q.deb"; }
    std::function<std::string(const ReceivedRequest &)> on_manifest;
    std::function<std::string(const ReceivedRequest &)> on_package;
    std::function<std::string(const ReceivedRequest &)> on_events;
    const HttpsServer &server() const { return m_server; }

private:
    // Unset handlers and unknown paths fall through to a 404, so a request the test did not plan
    // for fails visibly.
    std::string answer(const ReceivedRequest &request) {
        if (request.target == "/updates/stable.json" && on_manifest) {
            return on_manifest(request);
        }
        if (request.target == "/q.deb" && on_package) {
            return on_package(request);
        }
        if (request.target == "/api/desktop/events" && on_events) {
            return on_events(request);
        }
        return http_answer(404, "not here");
    }
    // Declared last, so the server is built after the handler members and destroyed before them.
    HttpsServer m_server;
};

class UpdaterNetwork : public ::testing::Test {
protected:
    UpdaterNetwork() {
        // 3 * 1024 * 1024 + 123 = 3145851 bytes; the extra 123 keeps the length off a power-of-two
        // boundary.
        std::string bytes(3 * 1024 * 1024 + 123, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            // A deterministic pattern: i = 10 gives 310 % 253 = 57.
            bytes[i] = static_cast<char>(i * 31 % 253);
        }
        m_package_bytes = bytes;
        m_package = m_files.write("quorvello_0.6.0_amd64.deb", bytes);
        // The trusted comment names 0.6.0, the same version the default manifest announces, so the
        // default case verifies.
        m_signature = m_tool.sign(m_package, "version:0.6.0 file:quorvello_0.6.0_amd64.deb");
        // The handlers capture this and read m_signature and m_package_bytes when a request
        // arrives, not when they are assigned.
        m_server.on_manifest = [this](const ReceivedRequest &) {
            return http_answer(200, manifest("0.6.0", m_server.package_url(), m_signature));
        };
        m_server.on_package = [this](const ReceivedRequest &) {
            return http_answer(200, m_package_bytes);
        };
    }

    static std::string manifest(const std::string &version, const std::string &url,
                                const std::string &signature) {
        return nlohmann::json{
            {"version", version},
            {"notes", "Faster exports."},
            {"pub_date", "2026-12-01T00:00:00Z"},
            {"platforms", {{"linux-x86_64", {{"url", url}, {"signature", signature}}}}}}
            .dump();
    }

    // Starts from the shipped defaults and changes only the two addresses and the key, so the
    // updater reaches the loopback server and trusts the test key while timeouts and limits keep
    // their defaults.
    UpdateSettings settings() const {
        UpdateSettings settings = default_update_settings();
        settings.endpoint = m_server.manifest_url();
        settings.pubkey = m_tool.public_key_setting();
        settings.statistics = m_server.server().base() + "/api/desktop/events";
        return settings;
    }

    /// The update downloads the download folder holds now.
    std::vector<std::string> downloads() const {
        // Only names with the update prefix count, so unrelated files in the download folder are
        // ignored.
        std::vector<std::string> found;
        for (const auto &name : names_in(m_downloads.path())) {
            if (name.starts_with("quorvello-update-")) {
                found.push_back(name);
            }
        }
        return found;
    }

    // For the fixture's lifetime SSL_CERT_FILE names the test CA and SSL_CERT_DIR is given no
    // value, so TLS connections trust the loopback server's certificate.
    ScopedEnv m_cert{"SSL_CERT_FILE", TestCa::instance().ca_file.string()};
    ScopedEnv m_cert_dir{"SSL_CERT_DIR", std::nullopt};
    MinisignTool m_tool;
    TempFolder m_files;
    // Declared before m_tmpdir, whose initializer reads this folder's path.
    TempFolder m_downloads;
    // Set last, so that only the downloads land in the download folder.
    ScopedEnv m_tmpdir{"TMPDIR", m_downloads.path().string()};
    std::string m_package_bytes;
    std::filesystem::path m_package;
    std::string m_signature;
    UpdateServer m_server;
};

TEST_F(UpdaterNetwork, ACheckFindsTheNewerReleaseQuickly) {
    Updater updater(settings(), kRunning);
    const auto started = std::chrono::steady_clock::now();
    // The result is an expected holding an optional release: an error means the check failed, and
    // an empty optional means nothing newer exists.
    const auto found = updater.check(15s);
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(found.has_value()) << found.error();
    ASSERT_TRUE(found->has_value());
    EXPECT_EQ((*found)->version.text(), "0.6.0");
    EXPECT_EQ((*found)->notes, "Faster exports.");
    // Measured on the loopback server; the first exchange includes the TLS handshake.
    EXPECT_LT(took, 2s);
}

TEST_F(UpdaterNetwork, NothingIsFoundWhenTheReleaseIsNotNewer) {
    // Both an equal version and an older one must give a successful check that finds nothing.
    for (const char *version : {"0.5.0", "0.4.9"}) {
        // Capturing the loop variable by reference is sound because each updater is used only
        // within its own iteration.
        m_server.on_manifest = [&](const ReceivedRequest &) {
            return http_answer(200, manifest(version, m_server.package_url(), m_signature));
        };
        Updater updater(settings(), kRunning);
        const auto found = updater.check(15s);
        ASSERT_TRUE(found.has_value()) << found.error();
        EXPECT_FALSE(found->has_value()) << version;
    }
}

TEST_F(UpdaterNetwork, ACheckGivesUpAtItsTimeOut) {
    m_server.on_manifest = [](const ReceivedRequest &) {
        // The handler sleeps 1500 ms against a 500 ms timeout; the 1400 ms bound below shows the
        // check returned at its own deadline instead of waiting for the answer.
        std::this_thread::sleep_for(1500ms);
        return http_answer(200, "{}");
    };
    Updater updater(settings(), kRunning);
    const auto started = std::chrono::steady_clock::now();
    const auto found = updater.check(500ms);
    EXPECT_FALSE(found.has_value());
    EXPECT_EQ(found.error(), "The update server did not answer in time.");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1400ms);
}

TEST_F(UpdaterNetwork, BadManifestsAreFailedChecksAndNeverDownloads) {
    // Rows: text that is not JSON, a manifest without a linux-x86_64 entry, three invalid
    // versions, and a plain HTTP package address.
    const std::string bad[] = {
        "not JSON",
        R"({"version":"0.6.0","platforms":{"windows-x86_64":{"url":"https://a/b","signature":"s"}}})",
        manifest("01.2.3", m_server.package_url(), m_signature),
        manifest("1.2", m_server.package_url(), m_signature),
        manifest("1234567.0.0", m_server.package_url(), m_signature),
        manifest("0.6.0", "http://127.0.0.1/q.deb", m_signature),
    };
    for (const auto &text : bad) {
        m_server.on_manifest = [&](const ReceivedRequest &) { return http_answer(200, text); };
        Updater updater(settings(), kRunning);
        EXPECT_FALSE(updater.check(15s).has_value()) << text;
        // A download after a failed check must fail without fetching anything; the request log
        // below confirms that /q.deb was never asked for.
        EXPECT_FALSE(updater.download(600s, {}, nullptr).has_value()) << text;
    }
    for (const auto &request : m_server.server().requests()) {
        EXPECT_NE(request.target, "/q.deb");
    }
    EXPECT_TRUE(downloads().empty());
}

TEST_F(UpdaterNetwork, ADownloadReportsItsProgressAndKeepsOnlyAVerifiedPrivateFile) {
    Updater updater(settings(), kRunning);
    ASSERT_TRUE(updater.check(15s).has_value());
    std::vector<DownloadEvent> events;
    const auto done = updater.download(
        600s, [&](const DownloadEvent &event) { events.push_back(event); }, nullptr);
    ASSERT_TRUE(done.has_value()) << done.error().reason;
    // At least a Started event, one Progress event and a Finished event.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front().kind, DownloadEvent::Kind::Started);
    EXPECT_EQ(events.front().length, m_package_bytes.size());
    EXPECT_EQ(events.back().kind, DownloadEvent::Kind::Finished);
    std::uint64_t received = 0;
    // Every event between the first and the last must be Progress, and their lengths must add up
    // to the package size of 3145851 bytes.
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
        ASSERT_EQ(events[i].kind, DownloadEvent::Kind::Progress);
        received += *events[i].length;
    }
    EXPECT_EQ(received, m_package_bytes.size());
    const auto ready = updater.ready_package();
    ASSERT_TRUE(ready.has_value());
    // The package must land in the TMPDIR folder with mode 0600, so only its owner can read or
    // write it.
    EXPECT_EQ(ready->parent_path(), m_downloads.path());
    EXPECT_EQ(permission_bits(*ready), 0600u);
    EXPECT_EQ(read_bytes(*ready), m_package_bytes);
    // A new check releases the earlier handle and its file.
    ASSERT_TRUE(updater.check(15s).has_value());
    EXPECT_TRUE(downloads().empty());
}

TEST_F(UpdaterNetwork, EveryFailedDownloadLeavesNothingBehind) {
    MinisignTool stranger;
    std::string changed = m_package_bytes;
    changed[777] = static_cast<char>(changed[777] ^ 0x20);
    // Signed with our key but naming 0.5.9, which does not match the manifest's 0.6.0.
    const auto other_version = m_tool.sign(m_package, "version:0.5.9");
    struct Case {
        const char *name;
        std::function<std::string(const ReceivedRequest &)> package;
        std::string signature;
        std::uint64_t max_bytes;
    };
    // The handler keeps its own copy of the bytes, so each case serves a fixed body.
    const auto serve = [](std::string bytes) {
        return [bytes](const ReceivedRequest &) { return http_answer(200, bytes); };
    };
    // 512 MiB, the shipped default limit; only the "too large" row lowers it, to 1 MiB, below the
    // size of the package.
    const std::uint64_t limit = 512ull * 1024 * 1024;
    const Case cases[] = {
        {"changed byte", serve(changed), m_signature, limit},
        {"other key", serve(m_package_bytes), stranger.sign(m_package, "version:0.6.0"), limit},
        {"other version", serve(m_package_bytes), other_version, limit},
        {"truncated signature", serve(m_package_bytes), m_signature.substr(0, 120), limit},
        {"unsigned", serve(m_package_bytes), "untrusted comment: none\n", limit},
        {"truncated file", serve(m_package_bytes.substr(0, 1000)), m_signature, limit},
        {"server error", [](const ReceivedRequest &) { return http_answer(500, "broken"); },
         m_signature, limit},
        {"redirect",
         [](const ReceivedRequest &) {
             // The redirect target must never be requested, which the loop after the cases checks.
             return http_answer(302, "", "Location: /elsewhere.deb\r\n");
         },
         m_signature, limit},
        {"too large", serve(m_package_bytes), m_signature, 1024 * 1024},
    };
    for (const auto &row : cases) {
        m_server.on_package = row.package;
        // The manifest carries the row's signature, so each case pairs its package body with its
        // own signature.
        m_server.on_manifest = [&](const ReceivedRequest &) {
            return http_answer(200, manifest("0.6.0", m_server.package_url(), row.signature));
        };
        UpdateSettings limited = settings();
        limited.max_download_bytes = row.max_bytes;
        Updater updater(limited, kRunning);
        ASSERT_TRUE(updater.check(15s).has_value()) << row.name;
        const auto done = updater.download(600s, {}, nullptr);
        EXPECT_FALSE(done.has_value()) << row.name;
        EXPECT_FALSE(updater.ready_package().has_value()) << row.name;
        EXPECT_TRUE(downloads().empty()) << row.name;
        // With no verified package held, install must fail as well.
        EXPECT_FALSE(updater.install().has_value()) << row.name;
    }
    for (const auto &request : m_server.server().requests()) {
        EXPECT_NE(request.target, "/elsewhere.deb");
    }
}

TEST_F(UpdaterNetwork, ACancelledDownloadStopsAndLeavesNothing) {
    Updater updater(settings(), kRunning);
    ASSERT_TRUE(updater.check(15s).has_value());
    jobs::CancellationToken token;
    const auto done = updater.download(
        600s,
        [&](const DownloadEvent &event) {
            if (event.kind == DownloadEvent::Kind::Progress) {
                // The token is raised at the first Progress event, so the download is cancelled
                // after only part of the file arrived.
                token.raise();
            }
        },
        &token);
    EXPECT_FALSE(done.has_value());
    EXPECT_TRUE(downloads().empty());
}

TEST_F(UpdaterNetwork, TheInstallerGetsTheVerifiedPackageAndThePackageIsRemovedAfterwards) {
    const auto record = m_files / "installed.txt";
    // The script writes its first argument to the record only when that file is byte-identical to
    // the signed package, so the record proves the installer received the verified download.
    const auto script =
        m_files.write("installer.sh", "#!/bin/sh\ncmp -s \"$1\" '" + m_package.string() +
                                          "' && echo \"$1\" > '" + record.string() + "'\n");
    // owner_all sets the execute bit, so the script can be run directly.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    UpdateSettings with_installer = settings();
    with_installer.installer = {script.string()};
    Updater updater(with_installer, kRunning);
    ASSERT_TRUE(updater.check(15s).has_value());
    ASSERT_TRUE(updater.download(600s, {}, nullptr).has_value());
    const auto package = *updater.ready_package();
    EXPECT_TRUE(package.string().ends_with(".deb"));
    ASSERT_TRUE(updater.install().has_value());
    // The record holds the ready package's path plus the newline echo adds.
    EXPECT_EQ(read_bytes(record), package.string() + "\n");
    EXPECT_TRUE(downloads().empty());

    // A failing installer answers the installation sentence and leaves nothing either.
    const auto failing = m_files.write("fail.sh", "#!/bin/sh\nexit 3\n");
    std::filesystem::permissions(failing, std::filesystem::perms::owner_all);
    with_installer.installer = {failing.string()};
    Updater refused(with_installer, kRunning);
    ASSERT_TRUE(refused.check(15s).has_value());
    ASSERT_TRUE(refused.download(600s, {}, nullptr).has_value());
    const auto installed = refused.install();
    ASSERT_FALSE(installed.has_value());
    // Exit status 3 must map to the fixed kInstallFailed sentence rather than to text from the
    // script.
    EXPECT_EQ(installed.error(), kInstallFailed);
    EXPECT_TRUE(downloads().empty());
}

TEST_F(UpdaterNetwork, TheDefaultInstallerIsTheSystemsPackageToolWithoutAShell) {
    const auto command = installer_command(default_update_settings(), "/tmp/q.deb");
    // Without a configured installer the command must end with apt-get install -y and the package;
    // std::equal over reverse iterators compares that tail.
    ASSERT_GE(command.size(), 4u);
    EXPECT_EQ(command.back(), "/tmp/q.deb");
    const std::vector<std::string> apt = {"/usr/bin/apt-get", "install", "-y", "/tmp/q.deb"};
    EXPECT_TRUE(std::equal(apt.rbegin(), apt.rend(), command.rbegin()));
    // pkexec comes first only for a non-root user, so the expected shape depends on who runs the
    // test.
    if (::geteuid() != 0) {
        EXPECT_EQ(command.front(), "/usr/bin/pkexec");
    } else {
        EXPECT_EQ(command.size(), 4u);
    }
}

TEST_F(UpdaterNetwork, StatisticsArePostedAsJsonWithoutCredentialsOrRedirects) {
    int status = 201;
    // The handler reads status by reference, so each post gets the status set just before it.
    m_server.on_events = [&](const ReceivedRequest &) {
        return status == 302 ? http_answer(302, "", "Location: /api/desktop/other\r\n")
                             : http_answer(status, "{}");
    };
    const std::string event = R"({"kind":"available","from":"0.5.0","to":"0.6.0"})";
    // Each status, including errors and a redirect, must come back as the returned status rather
    // than as a failure.
    for (int answer : {201, 400, 413, 500, 302}) {
        status = answer;
        const auto posted =
            https_post_json(settings().statistics, event, std::chrono::milliseconds(5000));
        ASSERT_TRUE(posted.has_value()) << answer;
        EXPECT_EQ(*posted, answer);
    }
    const auto requests = m_server.server().requests();
    // Exactly five requests for five posts shows the 302 was never followed to /api/desktop/other.
    ASSERT_EQ(requests.size(), 5u);
    for (const auto &request : requests) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, "/api/desktop/events");
        EXPECT_EQ(request.headers.at("content-type"), "application/json");
        EXPECT_EQ(request.body, event);
        EXPECT_FALSE(request.headers.contains("authorization"));
        EXPECT_FALSE(request.headers.contains("cookie"));
    }
}

TEST(UpdateSettings, TheOverrideFileReplacesTheDeploymentSettings) {
    TempFolder folder;
    // The file sets every key, so each value read back must come from the file, with
    // download_timeout_seconds becoming the timeout.
    const auto file = folder.write(
        "updates.json",
        R"({"endpoint":"https://127.0.0.1:9/updates/stable.json","pubkey":"KEY",)"
        R"("statistics":"https://127.0.0.1:9/api/desktop/events","installer":["/bin/true"],)"
        R"("download_timeout_seconds":30,"max_download_bytes":1000})");
    ScopedEnv variable(std::string(kSettingsVariable), file.string());
    const auto settings = update_settings_from_environment();
    ASSERT_TRUE(settings.has_value()) << settings.error();
    EXPECT_EQ(settings->endpoint, "https://127.0.0.1:9/updates/stable.json");
    EXPECT_EQ(settings->pubkey, "KEY");
    EXPECT_EQ(settings->installer, std::vector<std::string>{"/bin/true"});
    EXPECT_EQ(settings->download_timeout, std::chrono::seconds(30));
    EXPECT_EQ(settings->max_download_bytes, 1000u);

    // Broken files: a plain HTTP endpoint, an empty installer, a timeout given as a string, and
    // text that is not JSON.
    for (const char *broken :
         {R"({"endpoint":"http://example.test/stable.json"})", R"({"installer":[]})",
          R"({"download_timeout_seconds":"600"})", "not json"}) {
        // Rewriting the file the variable already names means each iteration reads new content.
        folder.write("updates.json", broken);
        EXPECT_FALSE(update_settings_from_environment().has_value()) << broken;
    }
}

TEST(UpdateSettings, TheShippedDefaultsAreHttpsWithATenMinuteDownloadLimit) {
    // With the variable removed the shipped defaults apply, including an empty installer list, so
    // installer_command falls back to apt-get.
    ScopedEnv variable(std::string(kSettingsVariable), std::nullopt);
    const auto settings = update_settings_from_environment();
    ASSERT_TRUE(settings.has_value());
    EXPECT_TRUE(settings->endpoint.starts_with("https://"));
    EXPECT_TRUE(settings->endpoint.ends_with("/updates/stable.json"));
    EXPECT_TRUE(settings->statistics.ends_with("/api/desktop/events"));
    EXPECT_EQ(settings->download_timeout, std::chrono::seconds(600));
    EXPECT_EQ(settings->max_download_bytes, 512ull * 1024 * 1024);
    EXPECT_TRUE(settings->installer.empty());
}

} // namespace
} // namespace quorvello::host::updates
