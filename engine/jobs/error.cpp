#include "engine/jobs/error.h"

#include <utility>

namespace quorvello::jobs {

Error Error::failure(std::string message) {
    return Error{ErrorKind::Failure, std::move(message)};
}

Error Error::cancelled() {
    return Error{ErrorKind::Cancelled, std::string(kCancelledMessage)};
}

} // namespace quorvello::jobs
