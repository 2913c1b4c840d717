#pragma once

#include <expected>
#include <string>
#include <sys/types.h>
#include <vector>

namespace quorvello::host::ocr {

/// A child process started with posix_spawn (no shell) whose standard input and output are
/// one end of a socket pair; its standard error goes to /dev/null. Destroying it kills the
/// child (SIGKILL) and reaps it, so no process outlives its owner.
class WorkerProcess {
public:
    /// Starts `executable` with `arguments` (argv[1]...) and `environment` ("NAME=value"
    /// entries, the whole environment of the child), with no descriptor of ours other than the
    /// socket, the default signal mask and SIGPIPE at its default action. Fails with a short
    /// reason.
    [[nodiscard]] static std::expected<WorkerProcess, std::string>
    spawn(const std::string &executable, const std::vector<std::string> &arguments,
          const std::vector<std::string> &environment);

    WorkerProcess(WorkerProcess &&other) noexcept;
    WorkerProcess &operator=(WorkerProcess &&other) = delete;
    WorkerProcess(const WorkerProcess &) = delete;
    WorkerProcess &operator=(const WorkerProcess &) = delete;
    ~WorkerProcess();

    /// Our end of the socket (non-blocking, close-on-exec).
    [[nodiscard]] int socket() const { return m_socket; }
    [[nodiscard]] pid_t pid() const { return m_pid; }

    /// Kills the child at once and reaps it; later calls do nothing.
    void kill();

private:
    WorkerProcess(pid_t pid, int socket) : m_pid(pid), m_socket(socket) {}

    pid_t m_pid = -1;
    int m_socket = -1;
};

/// This process's environment with OMP_THREAD_LIMIT=1 in place of any value it had: the
/// engine's OpenMP runtime reads it once when it loads, and one thread per engine is several
/// times faster on a shared machine.
[[nodiscard]] std::vector<std::string> worker_environment();

} // namespace quorvello::host::ocr
