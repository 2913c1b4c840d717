/*
 * Appends text to out with &, <, > and " replaced by entities, and the apostrophe by &apos; only
 * when escape.apostrophe is set. With drop_controls, bytes below 0x20 other than tab, newline and
 * carriage return are left out. Bytes from 0x80 up pass unchanged, so UTF-8 sequences stay whole.
 */
#include "engine/jobs/xml_escape.h"

namespace quorvello::jobs {

void append_xml_escaped(std::string &out, std::string_view text, XmlEscape escape) {
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += escape.apostrophe ? "&apos;" : "'";
            break;
        default:
            if (const auto byte = static_cast<unsigned char>(c);
                escape.drop_controls && byte < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                break;
            }
            out += c;
        }
    }
}

} // namespace quorvello::jobs
