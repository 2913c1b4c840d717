#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvello::exports {

/// Text for an Office XML element or attribute: U+0000–U+0008, U+000B, U+000C and
/// U+000E–U+001F removed, then & < > " ' replaced by entities (the apostrophe as "&apos;").
[[nodiscard]] std::string office_xml_text(std::string_view text);

/// The first `count` code points of UTF-8 `text` starting at code point `first`.
[[nodiscard]] std::string_view code_point_slice(std::string_view text, std::size_t first,
                                                std::size_t count);

} // namespace quorvello::exports
