/*
 * Holds the header-safety check and the clock used by exchanges: one scans bytes for control
 * characters, the other returns whole seconds since the epoch.
 */
#include "publisher/http_transport.h"

namespace quorvello::publisher {

bool has_control_characters(std::string_view value) {
    for (unsigned char c : value) {
        if ((c < 32 && c != '\t') || c == 127) {
            return true;
        }
    }
    return false;
}

} // namespace quorvello::publisher

#include <chrono>

namespace quorvello::publisher {

long long system_clock_seconds() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    // floor rounds down, so half a second before 1970 gives -1 rather than 0.
    return static_cast<long long>(std::chrono::floor<std::chrono::seconds>(since_epoch).count());
}

} // namespace quorvello::publisher
