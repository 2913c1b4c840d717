/*
 * Maps each ErrorCode to its short ASCII name.
 */
#include "publisher/error.h"

namespace quorvello::publisher {

std::string_view code_name(ErrorCode code) {
    switch (code) {
    case ErrorCode::Invalid:
        return "invalid";
    case ErrorCode::Storage:
        return "storage";
    case ErrorCode::Busy:
        return "busy";
    case ErrorCode::Conflict:
        return "conflict";
    case ErrorCode::Limit:
        return "limit";
    case ErrorCode::Confirmation:
        return "confirmation";
    case ErrorCode::NotFound:
        return "not_found";
    case ErrorCode::State:
        return "state";
    case ErrorCode::Network:
        return "network";
    case ErrorCode::Credentials:
        return "credentials";
    case ErrorCode::Clock:
        return "clock";
    }
    // Reached only for a value outside the enumerators, which is then named as invalid.
    return "invalid";
}

} // namespace quorvello::publisher
