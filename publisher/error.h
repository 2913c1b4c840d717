#pragma once

#include <string>
#include <string_view>

namespace quorvello::publisher {

/// Machine-readable class of a publishing failure; the host transmits only the message.
enum class ErrorCode {
    Invalid,
    Storage,
    Busy,
    Conflict,
    Limit,
    Confirmation,
    NotFound,
    State,
    Network,
    Credentials,
    Clock,
};

/// The short ASCII name of a code ("invalid", "not_found", …).
std::string_view code_name(ErrorCode code);

/// The engine's only error: a class plus one English sentence shown to the user unchanged.
struct PublishError {
    ErrorCode code = ErrorCode::Invalid;
    std::string message;

    friend bool operator==(const PublishError &, const PublishError &) = default;
};

} // namespace quorvello::publisher
