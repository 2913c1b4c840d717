/*
 * Finds the running program's path and replaces this process with a new run of it.
 * restartable_program strips the kernel's deleted marker and requires execute permission, and
 * restart_process hands the given arguments to execv.
 */
#include "host/updates/process_restart.h"

#include "platform/files/program_path.h"

#include <climits>

#include <unistd.h>

namespace quorvello::host::updates {

std::string program_to_restart(std::string_view executable_link) {
    constexpr std::string_view kDeleted = " (deleted)";
    if (executable_link.ends_with(kDeleted)) {
        executable_link.remove_suffix(kDeleted.size());
    }
    return std::string(executable_link);
}

std::string restartable_program() {
    const std::string self = platform::running_program();
    if (self.empty()) {
        return {};
    }
    std::string program = program_to_restart(self);
    // X_OK checks that the file exists and can be executed.
    return ::access(program.c_str(), X_OK) == 0 ? program : std::string();
}

void restart_process(const std::vector<std::string> &arguments) {
    const std::string program = restartable_program();
    if (program.empty()) {
        return;
    }
    std::vector<char *> argv;
    for (const std::string &argument : arguments) {
        argv.push_back(const_cast<char *>(argument.c_str()));
    }
    if (argv.empty()) {
        // With no arguments, the program path becomes argv[0].
        argv.push_back(const_cast<char *>(program.c_str()));
    }
    // execv needs a null-terminated argv and returns only when it fails.
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
}

} // namespace quorvello::host::updates
