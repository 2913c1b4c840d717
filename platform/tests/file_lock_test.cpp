// The flock helper: one holder at a time, within this process as across processes.

#include "platform/files/file_lock.h"
#include "platform/tests/temp_folder.h"

#include <gtest/gtest.h>

#include <optional>
#include <sys/wait.h>
#include <unistd.h>

namespace quorvello::platform {
namespace {

using testing::permission_bits;
using testing::TempFolder;

TEST(FileLock, OneHolderAtATime) {
    TempFolder folder;
    const auto path = folder / "app.lock";
    std::optional<FileLock> first;
    {
        // The lock is taken inside a block and moved into `first`, so the held lock outlives the
        // temporary expected.
        auto taken = FileLock::acquire(path);
        ASSERT_TRUE(taken);
        first.emplace(std::move(*taken));
    }
    // The lock file is created readable and writable by its owner only.
    EXPECT_EQ(permission_bits(path), 0600u);

    auto second = FileLock::acquire(path);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), LockFailure::Busy);

    // Another process is refused too, for as long as the lock is held here.
    const pid_t child = ::fork();
    // The child reports through its exit code: 0 when its acquire is refused, 1 when it got the
    // lock.
    if (child == 0) {
        ::_exit(FileLock::acquire(path) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    first.reset();
    EXPECT_TRUE(FileLock::acquire(path)) << "released when the holder is destroyed";
}

TEST(FileLock, AMovedLockStaysHeld) {
    TempFolder folder;
    auto taken = FileLock::acquire(folder / "app.lock");
    ASSERT_TRUE(taken);
    FileLock moved = std::move(*taken);
    // Overwriting the moved-from expected must not release the lock that `moved` now owns.
    taken = std::unexpected(LockFailure::Unavailable);
    EXPECT_FALSE(FileLock::acquire(folder / "app.lock"));
}

TEST(FileLock, UnavailableWhenTheFileCannotBeOpened) {
    TempFolder folder;
    // A path under a missing folder and a path that is a folder both fail to open as a lock file,
    // which gives Unavailable rather than Busy.
    const std::filesystem::path cases[] = {folder / "missing" / "app.lock", folder.path()};
    for (const auto &path : cases) {
        auto lock = FileLock::acquire(path);
        ASSERT_FALSE(lock) << path;
        EXPECT_EQ(lock.error(), LockFailure::Unavailable) << path;
    }
}

} // namespace
} // namespace quorvello::platform
