/*
 * Runs the updater commands against a loopback HTTPS release server. A check reads the manifest,
 * and a download fetches and verifies the signed package while emitting progress events. An
 * install runs a test installer script, and an event post reports the server's status. The fixture
 * writes the package, its minisign signature, the installer and a settings file. Tests point
 * QUORVELLO_UPDATES at that file and call check, download, then install, in that order.
 */
#include "host/tests/dispatched_commands.h"
#include "host/updates/tests/minisign_tool.h"
#include "host/updates/updater.h"

#include "publisher/tests/loopback.h"

#include <mutex>

namespace quorvello::host::commands {
namespace {

using platform::testing::ScopedEnv;
using platform::testing::TempFolder;
using publisher::testing::http_answer;
using publisher::testing::HttpsServer;
using publisher::testing::ReceivedRequest;
using publisher::testing::TestCa;

/// The update commands behind the dispatcher, with the deployment settings replaced by a file
/// that names a loopback release server, a key made by the real minisign tool and a test
/// installer.
class UpdateCommands : public DispatchedCommands {
protected:
    // The body runs after every member below is built, so the server already has its base address
    // when the settings name it.
    UpdateCommands() : DispatchedCommands(update_commands, 2) {
        // A 200,000-byte package signed with the trusted comment version:0.6.0. m_served starts
        // with the same bytes, so the download matches the signature until a test alters it.
        m_package = m_files.write("quorvello_0.6.0_amd64.deb", std::string(200000, 'q'));
        m_signature = m_tool.sign(m_package, "version:0.6.0");
        m_record = m_files / "installed.txt";
        const auto installer =
            m_files.write("install.sh", "#!/bin/sh\necho \"$1\" > '" + m_record.string() + "'\n");
        std::filesystem::permissions(installer, std::filesystem::perms::owner_all);
        m_settings_file = m_files.write(
            "updates.json", nlohmann::json{{"endpoint", m_server.base() + "/updates/stable.json"},
                                           {"statistics", m_server.base() + "/api/desktop/events"},
                                           {"pubkey", m_tool.public_key_setting()},
                                           {"installer", {installer.string()}}}
                                .dump());
        // Each emitted event is appended under m_mutex in arrival order, for the test to read
        // after the command returns.
        m_context.emit_event = [this](std::string_view event, const nlohmann::json &payload) {
            std::lock_guard lock(m_mutex);
            m_events.emplace_back(std::string(event), payload);
        };
    }

    // Routes loopback requests to the manifest, the package and the statistics endpoint; anything
    // else gets 404.
    std::string answer(const ReceivedRequest &request) {
        if (request.target == "/updates/stable.json") {
            // The manifest lists only linux-x86_64 and has no pubDate field.
            return http_answer(200, nlohmann::json{{"version", "0.6.0"},
                                                   {"notes", "Notes."},
                                                   {"platforms",
                                                    {{"linux-x86_64",
                                                      {{"url", m_server.base() + "/q.deb"},
                                                       {"signature", m_signature}}}}}}
                                        .dump());
        }
        if (request.target == "/q.deb") {
            return http_answer(200, m_served);
        }
        if (request.target == "/api/desktop/events") {
            // The statistics endpoint always answers 413, which updater_send_event hands back as
            // its value rather than failing.
            return http_answer(413, "");
        }
        return http_answer(404, "");
    }

    updates::testing::MinisignTool m_tool;
    TempFolder m_files;
    std::filesystem::path m_package;
    std::filesystem::path m_record;
    std::filesystem::path m_settings_file;
    std::string m_signature;
    std::string m_served = std::string(200000, 'q');
    HttpsServer m_server{[this](const ReceivedRequest &request) { return answer(request); }};
    // Makes the HTTPS client trust the test CA that issued the loopback server's certificate.
    ScopedEnv m_cert{"SSL_CERT_FILE", TestCa::instance().ca_file.string()};
    std::mutex m_mutex;
    std::vector<std::pair<std::string, nlohmann::json>> m_events;
};

TEST_F(UpdateCommands, CheckDownloadAndInstallThroughTheChannel) {
    ScopedEnv settings("QUORVELLO_UPDATES", m_settings_file.string());
    const auto found = call("updater_check", {{"timeout_ms", 15000}});
    ASSERT_TRUE(found.has_value()) << found.error();
    // pubDate is null because the manifest carries none.
    EXPECT_EQ(*found,
              (nlohmann::json{{"version", "0.6.0"}, {"notes", "Notes."}, {"pubDate", nullptr}}));

    const auto downloaded = call("updater_download", {{"job", "update-1"}});
    ASSERT_TRUE(downloaded.has_value()) << downloaded.error();
    std::vector<std::string> kinds;
    // Every event is a download progress event tagged with this job; the first is Started with the
    // full 200,000-byte length, and the last is Finished.
    for (const auto &[event, payload] : m_events) {
        EXPECT_EQ(event, "update-download-progress");
        EXPECT_EQ(payload["job"], "update-1");
        kinds.push_back(payload["event"]);
    }
    ASSERT_GE(kinds.size(), 3u);
    EXPECT_EQ(kinds.front(), "Started");
    EXPECT_EQ(m_events.front().second["length"], 200000);
    EXPECT_EQ(kinds.back(), "Finished");

    const auto installed = call("updater_install", nlohmann::json::object());
    ASSERT_TRUE(installed.has_value()) << installed.error();
    // The installer was given the downloaded .deb path and echoed it with a newline.
    EXPECT_TRUE(platform::testing::read_bytes(m_record).ends_with(".deb\n"));

    const auto status =
        call("updater_send_event", {{"event", {{"kind", "available"}, {"from", "0.5.0"}}}});
    ASSERT_TRUE(status.has_value()) << status.error();
    // The 413 from the statistics endpoint comes back as the command's value.
    EXPECT_EQ(*status, 413);
}

TEST_F(UpdateCommands, ATamperedDownloadAnswersTheOneSentenceAndNothingInstalls) {
    ScopedEnv settings("QUORVELLO_UPDATES", m_settings_file.string());
    // Changing one served byte breaks the signature check.
    m_served[100] = 'x';
    ASSERT_TRUE(call("updater_check", nlohmann::json::object()).has_value());
    const auto downloaded = call("updater_download", {{"job", "update-2"}});
    ASSERT_FALSE(downloaded.has_value());
    EXPECT_EQ(downloaded.error(), updates::kDownloadFailed);
    // With no verified download, install fails and the installer never runs, so installed.txt is
    // never created.
    const auto installed = call("updater_install", nlohmann::json::object());
    ASSERT_FALSE(installed.has_value());
    EXPECT_EQ(installed.error(), updates::kInstallFailed);
    EXPECT_FALSE(std::filesystem::exists(m_record));
}

TEST_F(UpdateCommands, ABrokenSettingsFileIsAFailedCheck) {
    // A file holding only a plain-HTTP endpoint fails the check with a message about a setting of
    // the wrong kind.
    const auto broken = m_files.write("broken.json", R"({"endpoint":"http://plain.test/"})");
    ScopedEnv settings("QUORVELLO_UPDATES", broken.string());
    const auto found = call("updater_check", nlohmann::json::object());
    ASSERT_FALSE(found.has_value());
    EXPECT_NE(found.error().find("holds a setting of the wrong kind"), std::string::npos);
}

TEST_F(UpdateCommands, RestartWithoutAWindowAnswersTheRestartSentence) {
    // This fixture has no window, so restart fails with the sentence asking the user to reopen by
    // hand.
    const auto restarted = call("restart_app", nlohmann::json::object());
    ASSERT_FALSE(restarted.has_value());
    EXPECT_EQ(restarted.error(),
              "Could not restart. Close and reopen Quorvello after saving your work.");
}

} // namespace
} // namespace quorvello::host::commands
