#pragma once

#include <string>
#include <string_view>

namespace quorvello::exports {

/// Namespaces of the transitional WordprocessingML vocabulary the DOCX writer uses.
inline constexpr std::string_view kWordMainNs =
    "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
inline constexpr std::string_view kOfficeRelationshipsNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr std::string_view kPackageRelationshipsNs =
    "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr std::string_view kContentTypesNs =
    "http://schemas.openxmlformats.org/package/2006/content-types";

/// Appends `text` escaped for XML text and attribute values: the control characters U+0000
/// to U+0008, U+000B, U+000C and U+000E to U+001F are removed, `& < > "` become entities.
void append_xml_escaped(std::string &out, std::string_view text);

/// append_xml_escaped into a new string.
[[nodiscard]] std::string xml_escaped(std::string_view text);

} // namespace quorvello::exports
