#pragma once

#include <string>
#include <string_view>

namespace quorvello::text {

/// What an XML text escape does beyond & < > ", which it always writes as entities.
struct XmlEscape {
    /// Also write the apostrophe as "&apos;".
    bool apostrophe = false;
    /// Drop the control characters XML 1.0 forbids (below U+0020 except tab, LF and CR).
    bool drop_controls = false;
};

/// Appends `text` to `out` as XML (or HTML) character data or attribute text; every other
/// byte is copied as it is.
void append_xml_escaped(std::string &out, std::string_view text, XmlEscape escape = {});

} // namespace quorvello::text
