#pragma once

#include <string>
#include <system_error>

namespace quorvello::platform {

/// The operating system's text for `error_number` as a sentence ("No such file or directory.").
std::string system_sentence(int error_number);

/// The same for an error code filled in by std::filesystem.
std::string system_sentence(const std::error_code &error);

} // namespace quorvello::platform
