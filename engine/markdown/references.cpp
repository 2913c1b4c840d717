/*
 * Recognizes a link reference definition at the start of paragraph text and records it in the map.
 * parse_reference_definition scans, in order, up to three spaces of indent, a label, a colon, a
 * destination and an optional title, using the link_syntax scanners, then requires the rest of the
 * line to be blank. A title is tried first and is dropped when other text follows it on its line,
 * so the definition can still end after the destination. The normalized label is the key, and a
 * key already present is left untouched.
 */
#include "engine/markdown/references.h"

#include "engine/markdown/link_syntax.h"
#include "engine/markdown/unicode.h"

namespace quorvello::markdown {
namespace {

// Position after spaces and tabs, then the line ending (or the end); npos if other text
// follows on the line.
std::size_t end_of_blank_rest(std::string_view text, std::size_t pos) noexcept {
    while (pos < text.size() && is_space_or_tab(text[pos])) {
        ++pos;
    }
    if (pos == text.size()) {
        return pos;
    }
    // Only '\n' ends a line here; any other character after the spaces and tabs, a '\r' included,
    // makes the rest not blank.
    if (text[pos] == '\n') {
        return pos + 1;
    }
    return std::string_view::npos;
}

} // namespace

std::size_t parse_reference_definition(std::string_view text, ReferenceMap &references,
                                       bool filter_destinations) {
    std::size_t pos = 0;
    // At most three spaces are skipped: the pos < 3 bound stops there even when more spaces
    // follow, and scan_link_label then sees the remaining ones.
    while (pos < text.size() && pos < 3 && text[pos] == ' ') {
        ++pos;
    }
    const auto label = scan_link_label(text, pos);
    // The colon must follow the closing bracket directly, so "[a] : /u" returns 0.
    if (!label || label->end >= text.size() || text[label->end] != ':') {
        return 0;
    }
    pos = skip_spaces_and_one_newline(text, label->end + 1);
    const auto destination = scan_link_destination(text, pos);
    if (!destination) {
        return 0;
    }
    // A bare destination must be non-empty; `<>` is an empty but valid destination.
    if (destination->raw.empty() && text[pos] != '<') {
        return 0;
    }
    std::string normalized = normalize_destination(unescape_string(destination->raw));
    // A refused destination rejects the whole definition, so its lines stay paragraph text instead
    // of defining anything.
    if (filter_destinations && !destination_allowed(normalized)) {
        return 0;
    }
    const std::size_t after_destination = destination->end;

    // Try with a title first; fall back to the definition ending after the destination.
    std::size_t consumed = std::string_view::npos;
    std::optional<std::string> title;
    bool crossed = false;
    const std::size_t title_start = skip_spaces_and_one_newline(text, after_destination, &crossed);
    // title_start > after_destination demands at least one space, tab or line ending between
    // destination and title; with none, only the no-title path below can succeed.
    if (title_start > after_destination && title_start < text.size()) {
        if (const auto scanned = scan_link_title(text, title_start)) {
            // Text after the title on its line drops only the title attempt; the definition may
            // still end after the destination.
            const std::size_t end = end_of_blank_rest(text, scanned->end);
            if (end != std::string_view::npos) {
                consumed = end;
                title = unescape_string(scanned->raw);
            }
        }
    }
    if (consumed == std::string_view::npos) {
        // Without a usable title the destination's own line must end blank; for "[a]: /u x" the
        // title scan of "x" fails, this gives npos and the function returns 0.
        consumed = end_of_blank_rest(text, after_destination);
        if (consumed == std::string_view::npos) {
            return 0;
        }
    }
    std::string key = normalize_label(label->raw);
    // A label whose normalized form is empty defines nothing and returns 0.
    if (key.empty()) {
        return 0;
    }
    // The first definition wins: a repeated label still consumes its bytes and returns the count,
    // but the map keeps the earlier entry.
    if (!references.contains(key)) {
        LinkReference reference;
        reference.destination = std::move(normalized);
        reference.has_title = title.has_value();
        if (title) {
            reference.title = std::move(*title);
        }
        references.emplace(std::move(key), std::move(reference));
    }
    return consumed;
}

} // namespace quorvello::markdown
