// The per-user folders: where they resolve for every shape of the environment, and that the
// folders made for them are private to their owner.

#include "platform/files/data_folder.h"
#include "platform/identity.h"
#include "platform/tests/scoped_env.h"
#include "platform/tests/temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvello::platform {
namespace {

using testing::account_home;
using testing::permission_bits;
using testing::ScopedEnv;
using testing::TempFolder;

// Pins the identifier that ends every expected path below.
TEST(DataFolder, TheBundleIdentifierIsTheProgramsOwn) {
    EXPECT_EQ(kBundleIdentifier, "app.quorvello.desktop");
}

TEST(DataFolder, ResolutionTable) {
    // The account's home from the user database is the fallback whenever HOME is unset, empty or
    // not absolute.
    const std::string account = account_home();
    ASSERT_FALSE(account.empty()) << "the test account has no home in the user database";
    struct Case {
        const char *name;
        std::optional<std::string> xdg_data_home;
        std::optional<std::string> home;
        std::string expected;
    };
    // The rules these rows trace: XDG_DATA_HOME counts only when absolute, and otherwise HOME plus
    // .local/share is used; HOME in turn counts only when absolute, and otherwise the account's
    // home is used. For example, "relative/data" with "/home/u" ignores the first value and
    // resolves to /home/u/.local/share/app.quorvello.desktop.
    const Case cases[] = {
        {"absolute XDG_DATA_HOME wins", "/xdg", "/home/u", "/xdg/app.quorvello.desktop"},
        {"relative XDG_DATA_HOME is ignored", "relative/data", "/home/u",
         "/home/u/.local/share/app.quorvello.desktop"},
        {"empty XDG_DATA_HOME is ignored", "", "/home/u",
         "/home/u/.local/share/app.quorvello.desktop"},
        {"XDG_DATA_HOME unset", std::nullopt, "/home/u",
         "/home/u/.local/share/app.quorvello.desktop"},
        {"HOME unset: the account's home", std::nullopt, std::nullopt,
         account + "/.local/share/app.quorvello.desktop"},
        {"relative HOME: the account's home", std::nullopt, "somewhere",
         account + "/.local/share/app.quorvello.desktop"},
        {"empty HOME and relative XDG_DATA_HOME", "data", "",
         account + "/.local/share/app.quorvello.desktop"},
        {"HOME unset does not matter with XDG_DATA_HOME", "/xdg", std::nullopt,
         "/xdg/app.quorvello.desktop"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Rows holding nullopt leave the variable unset for that row.
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg_data_home);
        ScopedEnv home("HOME", c.home);
        const auto folder = app_data_folder();
        ASSERT_TRUE(folder);
        EXPECT_EQ(folder->string(), c.expected);
        // user_data_home must equal the app folder's parent in every row, so both resolve by the
        // same rules.
        EXPECT_EQ(user_data_home(), folder->parent_path());
    }
}

TEST(DataFolder, CacheResolutionTable) {
    const std::string account = account_home();
    struct Case {
        std::optional<std::string> xdg_cache_home;
        std::optional<std::string> home;
        std::string expected;
    };
    // The same rules hold for the cache folder, with .cache in place of .local/share; the last row
    // leaves both variables unset.
    const Case cases[] = {
        {"/cache", "/home/u", "/cache/app.quorvello.desktop"},
        {"relative", "/home/u", "/home/u/.cache/app.quorvello.desktop"},
        {"", "/home/u", "/home/u/.cache/app.quorvello.desktop"},
        {std::nullopt, std::nullopt, account + "/.cache/app.quorvello.desktop"},
    };
    for (const Case &c : cases) {
        ScopedEnv xdg("XDG_CACHE_HOME", c.xdg_cache_home);
        ScopedEnv home("HOME", c.home);
        const auto folder = app_cache_folder();
        ASSERT_TRUE(folder);
        EXPECT_EQ(folder->string(), c.expected);
    }
}

TEST(DataFolder, CreatedFoldersArePrivate) {
    struct Case {
        const char *name;
        mode_t umask;
    };
    // The umask masks the mode given to mkdir. Under 022 or 0, a default mode would leave group or
    // other bits set, while 077 masks them already; every case must still end at exactly 0700.
    const Case cases[] = {{"usual umask", 022}, {"no umask", 0}, {"strict umask", 077}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        // The umask is process-wide, so it is restored right after the call, before any assertion
        // can return early.
        const mode_t saved = ::umask(c.umask);
        const auto made = create_private_folder(folder / "a" / "b" / "c");
        ::umask(saved);
        ASSERT_TRUE(made);
        // Every parent that was missing is checked, not only the last folder.
        EXPECT_EQ(permission_bits(folder / "a"), 0700u);
        EXPECT_EQ(permission_bits(folder / "a" / "b"), 0700u);
        EXPECT_EQ(permission_bits(folder / "a" / "b" / "c"), 0700u);
    }
}

TEST(DataFolder, ExistingFoldersAndObstacles) {
    TempFolder folder;
    std::filesystem::create_directory(folder / "shared");
    std::filesystem::permissions(folder / "shared", std::filesystem::perms(0755));
    testing::write_bytes(folder / "file", "x");
    struct Case {
        const char *name;
        std::filesystem::path path;
        int error_number; // 0: succeeds
    };
    // A trailing slash must still create the folder. A regular file at the path or above it must
    // fail with ENOTDIR rather than succeed.
    const Case cases[] = {
        {"an existing folder is fine", folder / "shared", 0},
        {"below an existing folder", folder / "shared" / "own", 0},
        {"a trailing slash", folder / "slashed/", 0},
        {"a file in the way", folder / "file", ENOTDIR},
        {"below a file", folder / "file" / "sub", ENOTDIR},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto made = create_private_folder(c.path);
        if (c.error_number == 0) {
            EXPECT_TRUE(made);
            EXPECT_TRUE(std::filesystem::is_directory(c.path));
        } else {
            ASSERT_FALSE(made);
            EXPECT_EQ(made.error(), c.error_number);
        }
    }
    // An existing folder is not tightened: "shared" keeps 0755, while the folder created below it
    // gets 0700.
    EXPECT_EQ(permission_bits(folder / "shared"), 0755u) << "an existing folder keeps its bits";
    EXPECT_EQ(permission_bits(folder / "shared" / "own"), 0700u);
}

} // namespace
} // namespace quorvello::platform
