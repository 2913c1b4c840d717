/*
 * Tests how default_data_dir picks the publisher data folder from the environment and how
 * create_data_dir builds it. Each resolution case sets or unsets QUORVELLO_PUBLISHER_DATA_DIR,
 * XDG_DATA_HOME and HOME through ScopedEnv, so precedence is checked one case at a time. Creation
 * is checked for permissions on every level, for repeated calls and for a path blocked by a file.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "publisher/data_dir.h"
#include "publisher/tests/test_support.h"

namespace quorvello::publisher {
namespace {

using namespace testing;

// The override wins and is used as given, even when relative. XDG_DATA_HOME counts only when it is
// absolute and non-empty. HOME comes next, and without HOME the account's home from account_home()
// is used.
TEST(PublisherDataDir, ResolutionOrder) {
    struct Case {
        std::optional<std::string> override_dir;
        std::optional<std::string> xdg;
        std::optional<std::string> home;
        std::optional<std::string> expected; // nullopt: profile unavailable
    };
    const Case cases[] = {
        {"/data/pub", "/xdg", "/home/u", "/data/pub"},
        {"relative/dir", std::nullopt, std::nullopt, "relative/dir"},
        {std::nullopt, "/xdg", "/home/u", "/xdg/app.quorvello.desktop/publisher-v1"},
        {std::nullopt, "not-absolute", "/home/u",
         "/home/u/.local/share/app.quorvello.desktop/publisher-v1"},
        {std::nullopt, std::nullopt, "/home/u",
         "/home/u/.local/share/app.quorvello.desktop/publisher-v1"},
        {std::nullopt, "", "/home/u", "/home/u/.local/share/app.quorvello.desktop/publisher-v1"},
        // Without HOME the account's home is used, as the desktop app does for its own data.
        {std::nullopt, std::nullopt, std::nullopt,
         account_home() + "/.local/share/app.quorvello.desktop/publisher-v1"},
        {std::nullopt, "relative", std::nullopt,
         account_home() + "/.local/share/app.quorvello.desktop/publisher-v1"},
    };
    for (const auto &c : cases) {
        // The three ScopedEnv values restore the environment at the end of each iteration, so no
        // case leaks into the next.
        ScopedEnv override_env("QUORVELLO_PUBLISHER_DATA_DIR", c.override_dir);
        ScopedEnv xdg_env("XDG_DATA_HOME", c.xdg);
        ScopedEnv home_env("HOME", c.home);
        auto dir = default_data_dir();
        if (c.expected) {
            ASSERT_TRUE(dir) << *c.expected;
            EXPECT_EQ(dir->string(), *c.expected);
        } else {
            ASSERT_FALSE(dir);
            EXPECT_EQ(dir.error().message, "Publisher profile is unavailable.");
        }
    }
}

TEST(PublisherDataDir, CreatedOnDemandBeforeTheFirstRequest) {
    TempFolder dir;
    const auto data = dir.path() / "a" / "b" / "publisher-v1";
    ScopedEnv override_env("QUORVELLO_PUBLISHER_DATA_DIR", data.string());
    auto resolved = default_data_dir();
    ASSERT_TRUE(resolved);
    // Resolving only computes the path; nothing exists until create_data_dir runs.
    EXPECT_FALSE(std::filesystem::exists(*resolved));
    ASSERT_TRUE(create_data_dir(*resolved));
    EXPECT_TRUE(std::filesystem::is_directory(data));
    // Every level that had to be made, not only the last, is owner-only (0700). Masking with 0777
    // drops the file-type bits.
    for (const auto &made : {dir.path() / "a", dir.path() / "a" / "b", data}) {
        struct stat info {};
        ASSERT_EQ(::stat(made.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << made << " is private to its owner";
    }
    EXPECT_TRUE(create_data_dir(*resolved)) << "an existing folder is fine";
    write_bytes(dir.path() / "file", "x");
    // A path that runs through a regular file cannot be created, and the error carries the Storage
    // code.
    auto blocked = create_data_dir(dir.path() / "file" / "sub");
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().message, "Could not create Publisher storage.");
    EXPECT_EQ(blocked.error().code, ErrorCode::Storage);
}

} // namespace
} // namespace quorvello::publisher
