/*
 * Escapes text for DOCX XML through the shared escaper, keeping apostrophes as they are and
 * dropping control characters.
 */
#include "engine/export/docx_xml.h"

#include "engine/text/xml_escape.h"

namespace quorvello::exports {

void append_xml_escaped(std::string &out, std::string_view text) {
    text::append_xml_escaped(out, text, {.apostrophe = false, .drop_controls = true});
}

std::string xml_escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    append_xml_escaped(out, text);
    return out;
}

} // namespace quorvello::exports
