// Writing files through a temporary file: never-replace refuses every existing name, replace
// keeps the old file whenever writing fails, and no temporary file is ever left behind.

#include "platform/files/write_file.h"
#include "platform/tests/temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

namespace quorvello::platform {
namespace {

using testing::names_in;
using testing::permission_bits;
using testing::read_bytes;
using testing::TempFolder;
using testing::write_bytes;

// kNew is 8192 bytes, well above the 1024-byte limit that the size fault sets, so the temporary
// file's write always hits the limit.
constexpr const char *kOld = "old bytes";
const std::string kNew(8192, 'n');

enum class Call { WriteNew, Replace };

// What is at the target's name before the call.
enum class Before { Nothing, File, DanglingLink, Folder, MissingFolder };

// A real failure of the file system while the temporary file is written.
enum class Fault { None, FileSizeLimit };

// Limits the size of files this process may write, so that a write fails with EFBIG as on a
// full disk; restored (and SIGXFSZ, which would end the process, ignored) for the scope.
class FileSizeLimit {
public:
    // SIGXFSZ is ignored before the soft limit is lowered, so an oversize write fails with EFBIG
    // instead of ending the test process. Only rlim_cur changes; the hard limit is kept.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restores the saved limit first, then the previous signal handler.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_signal);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_saved{};
    void (*m_signal)(int) = nullptr;
};

// Sets up what stands at target.md and answers the path the call should write. An existing file
// gets 0640 so the "old" checks can prove its bits survived. The link points at "nowhere", which
// is never created.
std::filesystem::path prepare(const TempFolder &folder, Before before) {
    const auto target = folder / "target.md";
    switch (before) {
    case Before::Nothing:
        break;
    case Before::File:
        write_bytes(target, kOld);
        std::filesystem::permissions(target, std::filesystem::perms(0640));
        break;
    case Before::DanglingLink:
        std::filesystem::create_symlink(folder / "nowhere", target);
        break;
    case Before::Folder:
        std::filesystem::create_directory(target);
        write_bytes(target / "inside", kOld);
        break;
    case Before::MissingFolder:
        // Nothing is created here; the answered path lies inside a folder that does not exist.
        return folder / "missing" / "target.md";
    }
    return target;
}

std::expected<void, WriteError> run(Call call, const std::filesystem::path &target, Fault fault,
                                    const WriteOptions &options) {
    // Held in an optional so the size limit exists only while the write call runs and is lifted
    // before the test reads any file.
    std::optional<FileSizeLimit> limit;
    if (fault == Fault::FileSizeLimit) {
        limit.emplace(1024);
    }
    return call == Call::WriteNew ? write_new_file(target, kNew, options)
                                  : replace_file(target, kNew, options);
}

struct Case {
    const char *name;
    Call call;
    Before before;
    Fault fault;
    std::optional<WriteStage> failed_at; // nullopt: the call succeeds
    int error_number;
    // Compared as a string in the loop; any value other than the first four is treated as
    // "absent".
    const char *afterwards; // "new", "old", "link", "folder" or "absent"
};

// Never-replace refuses even a dangling link and a folder with EEXIST at the rename stage. Replace
// reports EISDIR when it is asked to rename over a folder. In both modes a missing parent fails at
// the create stage with ENOENT.
TEST(WriteFile, NeverReplaceAndReplaceOnRealFiles) {
    const Case cases[] = {
        {"new file", Call::WriteNew, Before::Nothing, Fault::None, std::nullopt, 0, "new"},
        {"never replace refuses a file", Call::WriteNew, Before::File, Fault::None,
         WriteStage::Rename, EEXIST, "old"},
        {"never replace refuses a dangling link", Call::WriteNew, Before::DanglingLink, Fault::None,
         WriteStage::Rename, EEXIST, "link"},
        {"never replace refuses a folder", Call::WriteNew, Before::Folder, Fault::None,
         WriteStage::Rename, EEXIST, "folder"},
        {"never replace in a missing folder", Call::WriteNew, Before::MissingFolder, Fault::None,
         WriteStage::Create, ENOENT, "absent"},
        {"never replace when writing fails", Call::WriteNew, Before::Nothing, Fault::FileSizeLimit,
         WriteStage::Write, EFBIG, "absent"},
        {"replace creates", Call::Replace, Before::Nothing, Fault::None, std::nullopt, 0, "new"},
        {"replace replaces", Call::Replace, Before::File, Fault::None, std::nullopt, 0, "new"},
        {"replace keeps the old file when writing fails", Call::Replace, Before::File,
         Fault::FileSizeLimit, WriteStage::Write, EFBIG, "old"},
        {"replace cannot rename over a folder", Call::Replace, Before::Folder, Fault::None,
         WriteStage::Rename, EISDIR, "folder"},
        {"replace in a missing folder", Call::Replace, Before::MissingFolder, Fault::None,
         WriteStage::Create, ENOENT, "absent"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder per case keeps leftovers from one case out of the next case's name
        // listing.
        TempFolder folder;
        const auto target = prepare(folder, c.before);
        const auto result = run(c.call, target, c.fault, WriteOptions{});
        if (c.failed_at) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().stage, *c.failed_at);
            EXPECT_EQ(result.error().error_number, c.error_number);
            // Every failing case also claims that no new file ended up at the target's name.
            EXPECT_FALSE(result.error().file_in_place());
        } else {
            EXPECT_TRUE(result);
        }
        const std::string afterwards = c.afterwards;
        if (afterwards == "new") {
            EXPECT_EQ(read_bytes(target), kNew);
        } else if (afterwards == "old") {
            EXPECT_EQ(read_bytes(target), kOld);
            EXPECT_EQ(permission_bits(target), 0640u);
        } else if (afterwards == "link") {
            EXPECT_TRUE(std::filesystem::is_symlink(target));
            EXPECT_EQ(std::filesystem::read_symlink(target), folder / "nowhere");
        } else if (afterwards == "folder") {
            EXPECT_EQ(read_bytes(target / "inside"), kOld);
        } else {
            // symlink_status is used so that a dangling link still counts as present; exists() on
            // the plain path would follow it.
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(target)));
        }
        // Only the target (or what stood in its place) is left: no temporary file.
        const std::vector<std::string> expected_names = afterwards == "absent"
                                                            ? std::vector<std::string>{}
                                                            : std::vector<std::string>{"target.md"};
        // The listing proves that no temporary file survived, whether the call succeeded or
        // failed.
        EXPECT_EQ(names_in(folder.path()), expected_names);
    }
}

TEST(WriteFile, PermissionBitsOfTheNewFile) {
    namespace fs = std::filesystem;
    struct PermissionCase {
        const char *name;
        Call call;
        Before before;
        fs::perms permissions;
        ExistingPermissions existing;
        unsigned expected;
    };
    const PermissionCase cases[] = {
        {"new file, owner only", Call::WriteNew, Before::Nothing,
         fs::perms::owner_read | fs::perms::owner_write, ExistingPermissions::Keep, 0600},
        {"new file, umask taken off", Call::WriteNew, Before::Nothing, fs::perms(0666),
         ExistingPermissions::Keep, 0644},
        {"replaced file keeps its bits", Call::Replace, Before::File, fs::perms(0666),
         ExistingPermissions::Keep, 0640},
        {"replaced file reset", Call::Replace, Before::File,
         fs::perms::owner_read | fs::perms::owner_write, ExistingPermissions::Reset, 0600},
        {"replace creating a file", Call::Replace, Before::Nothing, fs::perms(0666),
         ExistingPermissions::Keep, 0644},
    };
    // The umask is fixed at 022 so the requested bits are predictable: 0666 minus 022 gives the
    // expected 0644. The old mask is restored after the loop.
    const mode_t saved = ::umask(022);
    for (const PermissionCase &c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const auto target = prepare(folder, c.before);
        // Keep leaves a replaced file's own bits (0640) in place, while Reset applies the
        // requested 0600.
        const WriteOptions options{.permissions = c.permissions, .existing = c.existing};
        ASSERT_TRUE(run(c.call, target, Fault::None, options));
        EXPECT_EQ(permission_bits(target), c.expected);
        EXPECT_EQ(read_bytes(target), kNew);
    }
    ::umask(saved);
}

// Unlike parent_path, folder_of gives "." for a bare name such as "b.md", and "/" for a file at
// the root.
TEST(WriteFile, FolderOfAPath) {
    const std::pair<const char *, const char *> cases[] = {
        {"/a/b.md", "/a"},
        {"b.md", "."},
        {"a/b.md", "a"},
        {"/b.md", "/"},
    };
    for (const auto &[path, folder] : cases) {
        EXPECT_EQ(folder_of(path), std::filesystem::path(folder)) << path;
    }
}

// sync_folder answers the errno value itself, or 0 on success: ENOENT for a missing path and
// ENOTDIR for a regular file.
TEST(WriteFile, SyncFolderAnswersTheSystemError) {
    TempFolder folder;
    EXPECT_EQ(sync_folder(folder.path()), 0);
    EXPECT_EQ(sync_folder(folder / "missing"), ENOENT);
    write_bytes(folder / "file", kOld);
    EXPECT_EQ(sync_folder(folder / "file"), ENOTDIR);
}

} // namespace
} // namespace quorvello::platform
