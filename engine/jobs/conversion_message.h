#pragma once

#include "engine/jobs/error.h"

#include <string>
#include <string_view>

namespace quorvello::jobs {

/// Shown when a failure carries no text of its own.
inline constexpr std::string_view kEmptyFailureMessage =
    "This operation could not be completed. Try again.";

/// The one sentence shown to the user for a failure: "Conversion cancelled." for a
/// cancellation; otherwise the message without its leading run of "Error:", "TypeError:",
/// "AbortError:" or "DOMException:" labels (with the spaces after them), trimmed, or
/// "This operation could not be completed. Try again." when nothing is left.
[[nodiscard]] std::string conversion_message(const Error &error);

/// The same rule for a failure that is a bare text.
[[nodiscard]] std::string conversion_message(std::string_view text);

} // namespace quorvello::jobs
