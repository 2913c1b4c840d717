/*
 * Turns system error codes into one-sentence messages ending in a period.
 */
#include "platform/files/system_error.h"

namespace quorvello::platform {

std::string system_sentence(const std::error_code &error) {
    std::string sentence = error.message();
    if (sentence.empty()) {
        sentence = "The operating system reported an unknown error";
    }
    // The sentence is never empty here, so back() is valid; a message already ending in '.' is
    // left as it is.
    if (sentence.back() != '.') {
        sentence += '.';
    }
    return sentence;
}

std::string system_sentence(int error_number) {
    return system_sentence(std::error_code(error_number, std::system_category()));
}

} // namespace quorvello::platform
