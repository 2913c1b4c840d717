/*
 * Finds the desktop program beside the running executable and replaces this process with it; on
 * any failure it returns a sentence for the caller to print.
 */
#include "cli/launcher/desktop_program.h"

#include "platform/files/program_path.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace quorvello::launcher {

std::string desktop_beside(std::string_view program) {
    return platform::beside_program(program, kDesktopFileName);
}

std::string exec_desktop(char **argv) {
    const std::string self = platform::running_program();
    if (self.empty()) {
        return "The desktop app cannot start: the program " + std::string(kDesktopFileName) +
               " cannot be located.";
    }
    const std::string program = desktop_beside(self);
    ::execv(program.c_str(), argv);
    // execv returns only on failure; errno is saved before the string is built, because the calls
    // that build it may change errno.
    const int error = errno;
    return "The desktop app cannot start: " + program + " cannot be run (" + std::strerror(error) +
           ").";
}

} // namespace quorvello::launcher
