#include "engine/jobs/conversion_message.h"

#include "engine/text/white_space.h"

#include <array>

namespace quorvello::jobs {

namespace {

constexpr std::array<std::string_view, 4> kLeadingLabels = {
    "Error:", "TypeError:", "AbortError:", "DOMException:"};

/// Removes one leading label and the white space around what follows it; false when the text
/// starts with none.
bool remove_label(std::string_view &text) {
    for (std::string_view label : kLeadingLabels) {
        if (text.starts_with(label)) {
            text = text::trim_ascii_space(text.substr(label.size()));
            return true;
        }
    }
    return false;
}

} // namespace

std::string conversion_message(std::string_view text) {
    while (remove_label(text)) {
    }
    text = text::trim_ascii_space(text);
    if (text.empty()) {
        return std::string(kEmptyFailureMessage);
    }
    return std::string(text);
}

std::string conversion_message(const Error &error) {
    if (error.is_cancelled()) {
        return std::string(kCancelledMessage);
    }
    return conversion_message(std::string_view(error.message));
}

} // namespace quorvello::jobs
