/*
 * Normalises text for every comparison in the review and counts code points, using GLib's UTF-8
 * and Unicode routines. Each GLib-allocated string is held in a unique_ptr whose deleter calls
 * g_free, so it is freed on every return path.
 */
#include "engine/review/normalized_text.h"

#include <glib.h>

#include <memory>

namespace quorvello::review {
namespace {

struct GFreeDeleter {
    void operator()(gchar *text) const { g_free(text); }
};
using GString = std::unique_ptr<gchar, GFreeDeleter>;

} // namespace

bool is_ignored_in_comparison(char32_t code) {
    return code == 0x200B || code == 0xFEFF || code == 0x00AD ||
           g_unichar_isspace(static_cast<gunichar>(code)) != FALSE;
}

std::string normalized_text(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    // Made valid first because g_utf8_normalize expects valid UTF-8 input.
    const GString valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
    const GString composed(g_utf8_normalize(valid.get(), -1, G_NORMALIZE_NFKC));
    std::string out;
    // A null result from normalisation yields an empty string.
    if (!composed) {
        return out;
    }
    const std::string_view normal(composed.get());
    out.reserve(normal.size());
    for (const char *at = normal.data(); at < normal.data() + normal.size();) {
        const char *next = g_utf8_next_char(at);
        if (!is_ignored_in_comparison(g_utf8_get_char(at))) {
            out.append(at, next);
        }
        at = next;
    }
    return out;
}

std::size_t code_point_count(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) {
        // Counts every byte that is not a 10xxxxxx continuation byte: "é" (C3 A9) counts as one.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++count;
        }
    }
    return count;
}

} // namespace quorvello::review
