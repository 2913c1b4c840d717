#pragma once

#include <string>
#include <string_view>

namespace quorvello::exports {

/// The text that stands in for an image an export does not embed: "[Image: " + label + " — " +
/// source + "]", or "[Image: " + label + "]" when the source is a data URL, so that a picture's
/// base64 payload is never printed as text.
[[nodiscard]] std::string image_caption(std::string_view label, std::string_view source);

} // namespace quorvello::exports
