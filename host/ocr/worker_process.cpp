/*
 * Starts the recognition worker as a child joined to us by one socket, and makes sure it is killed
 * and reaped with its owner. spawn sets up the child's descriptors, signal state, argv and
 * environment, and starts it with posix_spawn. It returns a WorkerProcess holding the pid and our
 * non-blocking end of the socket. kill and the destructor share one path, SIGKILL then waitpid. A
 * moved-from object holds -1 in both fields, so it does nothing.
 */
#include "host/ocr/worker_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// The process environment, which worker_environment copies.
extern char **environ;

namespace quorvello::host::ocr {
namespace {

/// posix_spawn's file actions and attributes, destroyed on every path.
struct SpawnSetup {
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup &) = delete;
    SpawnSetup &operator=(const SpawnSetup &) = delete;
};

// Returns argv-style pointers into `strings`, ending with the null entry posix_spawn needs. They
// stay valid only while `strings` lives and is unchanged.
std::vector<char *> pointers(std::vector<std::string> &strings) {
    std::vector<char *> list;
    list.reserve(strings.size() + 1);
    for (std::string &text : strings) {
        list.push_back(text.data());
    }
    list.push_back(nullptr);
    return list;
}

} // namespace

std::expected<WorkerProcess, std::string>
WorkerProcess::spawn(const std::string &executable, const std::vector<std::string> &arguments,
                     const std::vector<std::string> &environment) {
    int ends[2];
    // Both ends are created close-on-exec, so no exec elsewhere in this process inherits them.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        return std::unexpected(std::string("socketpair: ") + std::strerror(errno));
    }
    const int ours = ends[0];
    const int theirs = ends[1];
    SpawnSetup setup;
    // dup2 clears close-on-exec on the child's 0 and 1; everything else of ours stays closed.
    posix_spawn_file_actions_adddup2(&setup.actions, theirs, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&setup.actions, theirs, STDOUT_FILENO);
    // Standard error goes to /dev/null. Every descriptor from 3 upward is closed in the child,
    // including the socket end at its original number.
    posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
    sigset_t empty;
    sigemptyset(&empty);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    // The child starts with no blocked signals and SIGPIPE at its default action. Otherwise a
    // blocked mask and an ignored SIGPIPE would carry over from this process through exec.
    posix_spawnattr_setsigmask(&setup.attributes, &empty);
    posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // argv[0] is the executable path itself, followed by the caller's arguments.
    std::vector<std::string> argv_strings{executable};
    argv_strings.insert(argv_strings.end(), arguments.begin(), arguments.end());
    // A copy is needed because pointers takes writable strings and the caller's vector is const.
    std::vector<std::string> env_strings = environment;
    std::vector<char *> argv = pointers(argv_strings);
    std::vector<char *> envp = pointers(env_strings);
    pid_t pid = -1;
    // After the call, our copy of the child's end is closed whether or not the spawn worked. Once
    // the child exits, our reads then see end of file instead of waiting on our own descriptor.
    const int failed = ::posix_spawn(&pid, executable.c_str(), &setup.actions, &setup.attributes,
                                     argv.data(), envp.data());
    ::close(theirs);
    if (failed != 0) {
        ::close(ours);
        return std::unexpected(std::string("posix_spawn: ") + std::strerror(failed));
    }
    ::fcntl(ours, F_SETFL, ::fcntl(ours, F_GETFL) | O_NONBLOCK);
    // Our end has been switched to non-blocking before it is handed over.
    return WorkerProcess(pid, ours);
}

// The source is left with -1 in both fields, so its destructor neither kills nor closes anything.
WorkerProcess::WorkerProcess(WorkerProcess &&other) noexcept
    : m_pid(other.m_pid), m_socket(other.m_socket) {
    other.m_pid = -1;
    other.m_socket = -1;
}

WorkerProcess::~WorkerProcess() {
    kill();
    if (m_socket >= 0) {
        ::close(m_socket);
    }
}

// A pid of 0 or below means there is nothing to kill: the process was moved from or is already
// reaped.
void WorkerProcess::kill() {
    if (m_pid <= 0) {
        return;
    }
    ::kill(m_pid, SIGKILL);
    int status = 0;
    // waitpid is retried when a signal interrupts it, so the child is reaped and leaves no zombie.
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
}

std::vector<std::string> worker_environment() {
    std::vector<std::string> environment;
    // Every inherited OMP_THREAD_LIMIT entry is dropped, so exactly one, set to 1, reaches the
    // child.
    for (char **entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        if (!text.starts_with("OMP_THREAD_LIMIT=")) {
            environment.emplace_back(text);
        }
    }
    environment.emplace_back("OMP_THREAD_LIMIT=1");
    return environment;
}

} // namespace quorvello::host::ocr
