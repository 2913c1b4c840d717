#pragma once

#include <expected>
#include <filesystem>
#include <string_view>

namespace quorvello::platform {

/// The steps of writing a file that can fail half-way, each answering 0 or an errno value.
/// write_new_file() and replace_file() take them from system_file_steps() unless told
/// otherwise; a caller may pass its own to stand in for a full disk or a busy rename.
class FileSteps {
public:
    virtual ~FileSteps() = default;
    /// Writes all of `bytes` to `fd`, retrying interrupted and partial writes.
    virtual int write_all(int fd, std::string_view bytes) const;
    /// Flushes the file's data to stable storage.
    virtual int sync(int fd) const;
    /// Renames `from` to `to`, replacing `to` when it exists.
    virtual int rename_replace(const std::filesystem::path &from,
                               const std::filesystem::path &to) const;
    /// Renames `from` to `to`, failing with EEXIST when `to` exists (on file systems without
    /// a no-replace rename, through a hard link, which refuses existing names too).
    virtual int rename_no_replace(const std::filesystem::path &from,
                                  const std::filesystem::path &to) const;
};

/// The plain system implementation.
[[nodiscard]] const FileSteps &system_file_steps();

/// Where writing a file stopped.
enum class WriteStage {
    Create,     ///< the temporary file could not be made
    Write,      ///< writing, flushing or closing the temporary file failed
    Rename,     ///< the temporary file could not take the target's name
    SyncFolder, ///< the file is in place, but the folder entry was not flushed
};

struct WriteError {
    WriteStage stage = WriteStage::Create;
    int error_number = 0;

    /// True when the new bytes are in place under the target's name and only the folder
    /// flush failed; for every other stage the target is as it was before the call.
    [[nodiscard]] bool file_in_place() const noexcept { return stage == WriteStage::SyncFolder; }
};

/// What replace_file() does with the permission bits of the file it replaces.
enum class ExistingPermissions {
    Keep,  ///< the replaced file's rwx bits carry over (a new target gets `permissions`)
    Reset, ///< the new file always gets `permissions`
};

/// What replace_file() does when the rename is refused for a reason that may pass (EACCES,
/// EBUSY, ETXTBSY: another program holding the file).
enum class BusyTarget {
    Fail,  ///< report it at once
    Retry, ///< try again after 25, 50 and 75 ms before reporting it
};

struct WriteOptions {
    /// Permission bits of a new file; the process's umask is taken off them.
    std::filesystem::perms permissions =
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
    ExistingPermissions existing = ExistingPermissions::Keep;
    BusyTarget busy = BusyTarget::Fail;
    /// The file steps to use; null means system_file_steps().
    const FileSteps *steps = nullptr;
};

/// Writes `bytes` as the new file `target` and never replaces anything: a temporary file
/// (".tmp" and six random characters, from `mkostemp`) in the target's folder gets all bytes,
/// is flushed to stable storage and closed, then takes the target's name with a no-replace
/// rename; then the folder is flushed. An existing `target` fails the call at the rename
/// stage with EEXIST and is left untouched. Whatever fails before the file is in place, the
/// temporary file is removed.
[[nodiscard]] std::expected<void, WriteError> write_new_file(const std::filesystem::path &target,
                                                             std::string_view bytes,
                                                             const WriteOptions &options = {});

/// Replaces (or creates) `target` with `bytes` in one step, the same way as write_new_file()
/// but renaming over an existing file, so a reader sees either the old bytes or the new ones,
/// never a part. A symbolic link named `target` is itself replaced, not followed. Whatever
/// fails before the file is in place, the old file is untouched and the temporary file is
/// removed.
[[nodiscard]] std::expected<void, WriteError> replace_file(const std::filesystem::path &target,
                                                           std::string_view bytes,
                                                           const WriteOptions &options = {});

/// Flushes the folder `folder`, so that a rename inside it survives a power loss. A file
/// system that cannot flush folders at all (EINVAL) is not a failure. Answers 0 or an errno.
[[nodiscard]] int sync_folder(const std::filesystem::path &folder);

/// The folder a path lives in: its parent, or "." when it has none.
[[nodiscard]] std::filesystem::path folder_of(const std::filesystem::path &path);

} // namespace quorvello::platform
