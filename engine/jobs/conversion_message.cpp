#include "engine/jobs/conversion_message.h"

#include <array>

namespace quorvello::jobs {

namespace {

constexpr std::array<std::string_view, 4> kLeadingLabels = {
    "Error:", "TypeError:", "AbortError:", "DOMException:"};

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view skip_spaces(std::string_view text) {
    while (!text.empty() && is_space(text.front())) {
        text.remove_prefix(1);
    }
    return text;
}

/// Removes one leading label and the spaces after it; false when the text starts with none.
bool remove_label(std::string_view &text) {
    for (std::string_view label : kLeadingLabels) {
        if (text.starts_with(label)) {
            text = skip_spaces(text.substr(label.size()));
            return true;
        }
    }
    return false;
}

std::string_view trim(std::string_view text) {
    text = skip_spaces(text);
    while (!text.empty() && is_space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace

std::string conversion_message(std::string_view text) {
    while (remove_label(text)) {
    }
    text = trim(text);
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
