#pragma once

namespace quorvello::platform {

/// Owns one POSIX file descriptor and closes it once.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) noexcept : m_fd(fd) {}
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    FileDescriptor(FileDescriptor &&other) noexcept : m_fd(other.release()) {}
    FileDescriptor &operator=(FileDescriptor &&other) noexcept;
    ~FileDescriptor();

    int get() const noexcept { return m_fd; }
    explicit operator bool() const noexcept { return m_fd >= 0; }
    /// Gives up ownership without closing.
    int release() noexcept;
    /// Closes now; returns 0 or the errno of a failed close (a write error may show up here).
    int close() noexcept;

private:
    int m_fd;
};

} // namespace quorvello::platform
