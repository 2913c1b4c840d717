/*
 * Runs the publisher command line as a child process for tests. The constructor writes the input
 * to a scratch file and spawns the program with its standard input, output and error bound to
 * files. wait() reaps the child and reads both output files back, and the destructor kills any
 * child that was not waited for.
 */
#include "cli/publisher/tests/process_support.h"

#include <atomic>
#include <csignal>
#include <stdexcept>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "publisher/tests/test_support.h"

extern char **environ;

namespace quorvello::publisher::testing {
namespace {

// Together with the pid, gives each run its own file stem, so repeated or concurrent runs do not
// share files.
std::atomic<unsigned> g_counter{0};

} // namespace

PublisherProcess::PublisherProcess(const std::vector<std::string> &args, const std::string &input,
                                   const std::filesystem::path &scratch) {
    const auto stem = scratch / ("run-" + std::to_string(::getpid()) + "-" +
                                 std::to_string(g_counter.fetch_add(1)));
    const auto in = stem.string() + ".in";
    m_out = stem.string() + ".out";
    m_err = stem.string() + ".err";
    write_bytes(in, input);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // argv[0] is the program path, which posix_spawn also uses as the file to run.
    std::vector<std::string> full = {QUORVELLO_PUBLISHER_CLI};
    full.insert(full.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (auto &arg : full) {
        // The pointers point into full, which is not changed again, so they stay valid through the
        // spawn.
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const int rc = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        throw std::runtime_error("could not start the publisher command line");
    }
}

PublisherProcess::~PublisherProcess() {
    if (m_pid > 0) {
        kill();
    }
}

ProcessResult PublisherProcess::wait() {
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    // -1 tells the destructor the child is already reaped.
    m_pid = -1;
    ProcessResult result;
    // A child ended by a signal reports -1.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = read_bytes(m_out);
    result.err = read_bytes(m_err);
    return result;
}

void PublisherProcess::kill() {
    ::kill(m_pid, SIGKILL);
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
}

ProcessResult run_cli(const std::vector<std::string> &args, const std::string &input,
                      const std::filesystem::path &scratch) {
    PublisherProcess process(args, input, scratch);
    return process.wait();
}

} // namespace quorvello::publisher::testing
