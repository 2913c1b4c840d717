/*
 * Finds the running program's own path and builds paths to files that sit beside it.
 */
#include "platform/files/program_path.h"

#include <climits>
#include <unistd.h>

namespace quorvello::platform {

std::string running_program() {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink adds no terminator and silently truncates, so a result that fills the buffer counts
    // as failure.
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) {
        return {};
    }
    return {buffer, static_cast<std::size_t>(length)};
}

std::string beside_program(std::string_view program, std::string_view name) {
    const std::size_t slash = program.rfind('/');
    if (slash == std::string_view::npos) {
        return {};
    }
    // Keeps the slash: program /opt/x/bin/tool and name data give /opt/x/bin/data.
    std::string path(program.substr(0, slash + 1));
    path += name;
    return path;
}

} // namespace quorvello::platform
