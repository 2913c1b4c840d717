#pragma once

#include <filesystem>
#include <string_view>

namespace quorvello::publisher {

/// The file-system steps of the history's save protocol that can fail half-way. Each returns
/// 0 on success or an errno value. The system implementation is used by default; tests pass
/// their own to simulate a full disk or a busy rename.
class FileOps {
public:
    virtual ~FileOps() = default;
    /// Writes all of `data` to `fd`.
    virtual int write_all(int fd, std::string_view data) const;
    /// Flushes the file's data to stable storage.
    virtual int sync(int fd) const;
    /// Renames `from` to `to`, replacing `to` when it exists.
    virtual int rename_replace(const std::filesystem::path &from,
                               const std::filesystem::path &to) const;
    /// Renames `from` to `to`, failing with EEXIST when `to` exists.
    virtual int rename_no_replace(const std::filesystem::path &from,
                                  const std::filesystem::path &to) const;
};

/// The plain system implementation.
const FileOps &system_file_ops();

} // namespace quorvello::publisher
