#include "host/ocr/worker_location.h"

#include <climits>
#include <unistd.h>

namespace quorvello::host::ocr {

std::string worker_beside(std::string_view program) {
    const std::size_t slash = program.rfind('/');
    if (slash == std::string_view::npos) {
        return {};
    }
    std::string path(program.substr(0, slash + 1));
    path += kWorkerFileName;
    return path;
}

std::string installed_worker() {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) {
        return {};
    }
    return worker_beside(std::string_view(buffer, static_cast<std::size_t>(length)));
}

std::string missing_worker_message(std::string_view path) {
    if (path.empty()) {
        return std::string("Text recognition is not available: the program ") +
               std::string(kWorkerFileName) + " cannot be located.";
    }
    return "Text recognition is not available: " + std::string(path) +
           " is missing or cannot be run.";
}

} // namespace quorvello::host::ocr
