#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quorvello::publisher::testing {

/// What a finished command-line run left behind.
struct ProcessResult {
    int exit_code = -1; ///< -1 when it did not exit normally
    std::string out;
    std::string err;
};

/// A running `quorvello-publisher` whose standard streams are files in `scratch`.
class PublisherProcess {
public:
    PublisherProcess(const std::vector<std::string> &args, const std::string &input,
                     const std::filesystem::path &scratch);
    PublisherProcess(const PublisherProcess &) = delete;
    PublisherProcess &operator=(const PublisherProcess &) = delete;
    ~PublisherProcess();
    /// Waits for the process and collects its output.
    ProcessResult wait();
    /// Kills the process at once and reaps it.
    void kill();

private:
    int m_pid = -1;
    std::filesystem::path m_out;
    std::filesystem::path m_err;
};

/// Runs the command line to completion.
ProcessResult run_cli(const std::vector<std::string> &args, const std::string &input,
                      const std::filesystem::path &scratch);

} // namespace quorvello::publisher::testing
