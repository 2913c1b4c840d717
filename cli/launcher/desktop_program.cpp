#include "cli/launcher/desktop_program.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <unistd.h>

namespace quorvello::launcher {

std::string desktop_beside(std::string_view program) {
    const std::size_t slash = program.rfind('/');
    if (slash == std::string_view::npos) {
        return {};
    }
    std::string path(program.substr(0, slash + 1));
    path += kDesktopFileName;
    return path;
}

std::string exec_desktop(char **argv) {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) {
        return "The desktop app cannot start: the program " + std::string(kDesktopFileName) +
               " cannot be located.";
    }
    const std::string program =
        desktop_beside(std::string_view(buffer, static_cast<std::size_t>(length)));
    ::execv(program.c_str(), argv);
    const int error = errno;
    return "The desktop app cannot start: " + program + " cannot be run (" + std::strerror(error) +
           ").";
}

} // namespace quorvello::launcher
