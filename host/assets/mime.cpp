/*
 * Picks a MIME type by content first and by extension second. WebP is checked on its own, the
 * prefix signatures are tried in order, and then the lowercased extension of the last path segment
 * is looked up. Anything unmatched becomes application/octet-stream.
 */
#include "host/assets/mime.h"

#include <array>
#include <cctype>
#include <utility>

namespace quorvello::host::assets {
namespace {

struct Signature {
    std::string_view prefix;
    std::string_view mime_type;
};

// The first matching prefix wins. Two prefixes start with a NUL byte and so are built with an
// explicit length, because building a string_view from a plain literal would stop at that NUL.
constexpr std::array kSignatures{
    Signature{std::string_view("\0asm", 4), "application/wasm"},
    Signature{"\x89PNG\r\n\x1a\n", "image/png"},
    Signature{"\xff\xd8\xff", "image/jpeg"},
    Signature{"GIF87a", "image/gif"},
    Signature{"GIF89a", "image/gif"},
    Signature{"%PDF-", "application/pdf"},
    Signature{"wOFF", "font/woff"},
    Signature{"wOF2", "font/woff2"},
    Signature{"OTTO", "font/otf"},
    Signature{std::string_view("\0\1\0\0", 4), "font/ttf"},
    Signature{"\x1f\x8b", "application/gzip"},
};

// The keys are lowercase, because the extension is lowercased before it is compared.
constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kExtensions{{
    {"html", "text/html"},
    {"htm", "text/html"},
    {"css", "text/css"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"json", "application/json"},
    {"map", "application/json"},
    {"svg", "image/svg+xml"},
    {"txt", "text/plain"},
    {"md", "text/markdown"},
    {"wasm", "application/wasm"},
    {"ttf", "font/ttf"},
    {"ico", "image/x-icon"},
    {"xml", "application/xml"},
    {"bmp", "image/bmp"},
}};

std::string lower_extension(std::string_view path) {
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    // A dot before the last slash belongs to a directory. For example, "/a.b/file" gives an empty
    // extension, while "/Fonts/X.TTF" gives "ttf".
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
        return {};
    }
    std::string extension(path.substr(dot + 1));
    for (char &c : extension) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return extension;
}

} // namespace

std::string mime_type_for(std::string_view path, std::string_view content) {
    // WebP's marker sits at offset 8, after "RIFF" and a four-byte field, so it cannot be a plain
    // prefix. The size check keeps substr in range.
    if (content.size() >= 12 && content.starts_with("RIFF") && content.substr(8, 4) == "WEBP") {
        return "image/webp";
    }
    for (const Signature &signature : kSignatures) {
        if (content.starts_with(signature.prefix)) {
            return std::string(signature.mime_type);
        }
    }
    // An empty extension matches no key and falls through to the default.
    const std::string extension = lower_extension(path);
    for (const auto &[known, mime_type] : kExtensions) {
        if (extension == known) {
            return std::string(mime_type);
        }
    }
    return "application/octet-stream";
}

} // namespace quorvello::host::assets
