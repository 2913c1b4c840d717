/*
 * Builds the three error kinds; only the cancellation error sets its own message, so any two
 * cancellation errors compare equal.
 */
#include "engine/jobs/error.h"

#include <utility>

namespace quorvello::jobs {

Error Error::failure(std::string message) {
    return Error{std::move(message), ErrorKind::Failure};
}

Error Error::cancelled() {
    return Error{std::string(kCancelledMessage), ErrorKind::Cancelled};
}

Error Error::no_readable_text(std::string message) {
    return Error{std::move(message), ErrorKind::NoReadableText};
}

} // namespace quorvello::jobs
