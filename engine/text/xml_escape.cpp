#include "engine/text/xml_escape.h"

namespace quorvello::text {
namespace {

bool is_forbidden_control(char c) {
    return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

} // namespace

void append_xml_escaped(std::string &out, std::string_view text, XmlEscape escape) {
    // Runs of bytes that stay as they are are appended whole: the HTML renderer sends all
    // of a document's text through here.
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::string_view entity;
        switch (text[i]) {
        case '&':
            entity = "&amp;";
            break;
        case '<':
            entity = "&lt;";
            break;
        case '>':
            entity = "&gt;";
            break;
        case '"':
            entity = "&quot;";
            break;
        case '\'':
            if (!escape.apostrophe) {
                continue;
            }
            entity = "&apos;";
            break;
        default:
            if (!escape.drop_controls || !is_forbidden_control(text[i])) {
                continue;
            }
            break; // a dropped control: no entity
        }
        out.append(text.substr(start, i - start));
        out.append(entity);
        start = i + 1;
    }
    out.append(text.substr(start));
}

} // namespace quorvello::text
