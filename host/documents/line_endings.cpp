/*
 * Converts between CR LF and LF. Text is folded to LF for the page and for saving, and
 * bytes_for_save writes CR LF again when the file's last known bytes contain any.
 */
#include "host/documents/line_endings.h"

namespace quorvello::documents {

std::string crlf_to_lf(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    std::size_t start = 0;
    for (std::size_t found = text.find("\r\n"); found != std::string_view::npos;
         found = text.find("\r\n", start)) {
        result.append(text.substr(start, found - start));
        result += '\n';
        // Skips both bytes of the pair; "a\r\nb" becomes "a\nb", and a lone "\r" is copied as is.
        start = found + 2;
    }
    result.append(text.substr(start));
    return result;
}

bool uses_crlf(std::string_view bytes) {
    return bytes.find("\r\n") != std::string_view::npos;
}

std::string bytes_for_save(std::string_view text, std::string_view disk_bytes) {
    std::string lf = crlf_to_lf(text);
    if (!uses_crlf(disk_bytes)) {
        return lf;
    }
    std::string crlf;
    // Reserves one extra byte per 16 as an estimate; the string grows past it when there are more
    // lines.
    crlf.reserve(lf.size() + lf.size() / 16);
    for (char c : lf) {
        if (c == '\n') {
            crlf += '\r';
        }
        crlf += c;
    }
    return crlf;
}

} // namespace quorvello::documents
