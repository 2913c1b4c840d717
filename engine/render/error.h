#pragma once

#include <string>

namespace quorvello::render {

/// A failure on outside input: one user-facing sentence, shown unchanged.
struct Error {
    std::string message;

    bool operator==(const Error &) const = default;
};

} // namespace quorvello::render
