/*
 * Derives the worker's path from the running program's path, and words the error for a worker that
 * cannot be started.
 */
#include "host/ocr/worker_location.h"

#include "platform/files/program_path.h"

namespace quorvello::host::ocr {

std::string worker_beside(std::string_view program) {
    return platform::beside_program(program, kWorkerFileName);
}

std::string installed_worker() {
    const std::string self = platform::running_program();
    // An unreadable running path yields an empty worker path. missing_worker_message words that
    // empty path as "cannot be located".
    return self.empty() ? std::string() : worker_beside(self);
}

std::string missing_worker_message(std::string_view path) {
    // An empty path has no path to name, so the sentence names the worker's file name instead.
    if (path.empty()) {
        return std::string("Text recognition is not available: the program ") +
               std::string(kWorkerFileName) + " cannot be located.";
    }
    return "Text recognition is not available: " + std::string(path) +
           " is missing or cannot be run.";
}

} // namespace quorvello::host::ocr
