/*
 * Turns relative pictures in markdown into embedded data URLs in three steps: collect relative
 * image sources from the parser's tokens, ask a caller-supplied reader for their bytes by
 * percent-decoded name, then rewrite each resolved image's syntax in the original text. Collection
 * and rewriting both parse in the preview dialect, so the map's keys are sources as the parser
 * reports them. Rewriting needs offsets the tokens lack, so it re-scans each inline run's text
 * with a small image scanner and pairs its hits with the parser's image tokens in order.
 * Replacements are applied from the end so earlier offsets stay valid.
 */
#include "engine/render/writer_images.h"

#include "engine/jobs/result.h"
#include "engine/markdown/link_syntax.h"
#include "engine/markdown/parser.h"
#include "engine/markdown/unicode.h"
#include "engine/render/embedded_image.h"
#include "engine/text/base64.h"
#include "engine/text/hex.h"
#include "engine/text/utf8.h"

#include <algorithm>
#include <set>
#include <span>

namespace quorvello::render {
namespace {

using markdown::Token;
using markdown::TokenKind;

/// The byte of the escape "%XX" at `pos`, or -1 when there is none.
int escaped_byte(std::string_view text, std::size_t pos) {
    // Needs two characters after '%': in "bad%2" the escape at 3 has only one, so pos + 2 = 5
    // reaches the size and -1 is returned. Otherwise the digits combine as high*16+low, e.g. "%2f"
    // gives 2*16+15 = 47.
    if (pos + 2 >= text.size() || text[pos] != '%') {
        return -1;
    }
    const int high = text::hex_digit_value(text[pos + 1]);
    const int low = text::hex_digit_value(text[pos + 2]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// "C:/x.png" counts (one letter then a colon), "abc" does not (no colon) and ":x" does not (no
// letters). The letters < size test keeps the colon lookup in range.
bool starts_with_scheme(std::string_view source) {
    std::size_t letters = 0;
    while (letters < source.size() && ((source[letters] >= 'a' && source[letters] <= 'z') ||
                                       (source[letters] >= 'A' && source[letters] <= 'Z'))) {
        ++letters;
    }
    return letters > 0 && letters < source.size() && source[letters] == ':';
}

// Walks tokens depth first; the limit is checked before each token at every depth, so a full
// vector ends the whole walk. seen holds written spellings, and its transparent comparator lets a
// string_view be looked up without building a string.
void collect_from(std::span<const Token> tokens, std::vector<WriterImageSource> &out,
                  std::set<std::string, std::less<>> &seen) {
    for (const Token &token : tokens) {
        if (out.size() >= kMaxWriterImageSources) {
            return;
        }
        if (token.kind == TokenKind::Image) {
            // An image without a src attribute reads as empty and is dropped like ().
            const std::string_view source = token.attribute("src").value_or("");
            if (!source.empty() && !source.starts_with('/') && !starts_with_scheme(source) &&
                !seen.contains(source)) {
                seen.emplace(source);
                // A source that fails percent_decode is kept as written, so the reader is still
                // asked for it.
                std::string decoded = percent_decode(source).value_or(std::string(source));
                out.push_back(WriterImageSource{std::string(source), std::move(decoded)});
            }
        }
        // An image's label may hold further images, as markdown-it's token stream does.
        collect_from(token.children, out, seen);
    }
}

// Over-long payloads are rejected before encoding. The media type comes from the first byte alone:
// 137 gives PNG, anything else (empty input included) gives JPEG, so a GIF is labelled JPEG and
// then fails the check. The URL is kept only when check_embedded_image yields a value that is
// true.
std::optional<std::string> data_url(std::string_view bytes) {
    if (bytes.size() > kMaxWriterImageBytes) {
        return std::nullopt;
    }
    const bool png = !bytes.empty() && static_cast<unsigned char>(bytes[0]) == 137;
    std::string url = png ? "data:image/png;base64," : "data:image/jpeg;base64,";
    url += text::encode_base64(bytes);
    const auto checked = check_embedded_image(url);
    if (!checked || !*checked) {
        return std::nullopt;
    }
    return url;
}

// ---- Inlining ----

bool is_ascii_punctuation(char c) {
    // The four ranges are the ASCII punctuation characters, the set a backslash may escape.
    return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
           (c >= '{' && c <= '~');
}

/// The position after the code span whose backtick run starts at `pos`, or after the run
/// alone when no closing run of the same length follows.
std::size_t skip_code_span(std::string_view text, std::size_t pos) {
    // Example: in "``a`b``" the opening run at 0 has length 2; the single backtick at 3 is passed
    // over and the run at 5 matches, giving 7. Without a matching run only the opening backticks
    // are skipped and the rest is scanned as ordinary text.
    std::size_t run_end = pos;
    while (run_end < text.size() && text[run_end] == '`') {
        ++run_end;
    }
    const std::size_t length = run_end - pos;
    std::size_t search = run_end;
    while (search < text.size()) {
        const std::size_t open = text.find('`', search);
        if (open == std::string_view::npos) {
            break;
        }
        std::size_t close = open;
        while (close < text.size() && text[close] == '`') {
            ++close;
        }
        if (close - open == length) {
            return close;
        }
        search = close;
    }
    return run_end;
}

/// The position of the "]" closing the label whose "[" is at `pos`; brackets nest, escapes
/// and code spans are skipped.
std::optional<std::size_t> label_end(std::string_view text, std::size_t pos) {
    // level becomes 1 at the opening "[" and the "]" that brings it back to 0 is returned, so
    // "[a[b]c]" ends at its last bracket. Escaped brackets and brackets in code spans are not
    // counted; an unclosed label yields nothing.
    int level = 0;
    std::size_t i = pos;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size() && is_ascii_punctuation(text[i + 1])) {
            i += 2;
            continue;
        }
        if (c == '`') {
            i = skip_code_span(text, i);
            continue;
        }
        if (c == '[') {
            ++level;
        } else if (c == ']' && --level == 0) {
            return i;
        }
        ++i;
    }
    return std::nullopt;
}

std::size_t skip_whitespace(std::string_view text, std::size_t pos) {
    while (pos < text.size() &&
           (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' || text[pos] == '\r')) {
        ++pos;
    }
    return pos;
}

/// An image found by re-reading a run: its span, its label as written and, for the inline
/// form, its normalized source.
struct ImageSyntax {
    // Offsets within the run's text; end is one past the image.
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string_view label;
    // Set only for the inline form; reference forms are paired by label alone.
    std::optional<std::string> source;
};

/// The inline form's "(destination "title")" starting at `pos` (the "("): the position after
/// it and the normalized destination.
std::optional<std::pair<std::size_t, std::string>> inline_target(std::string_view text,
                                                                 std::size_t pos) {
    // "()" gives an empty source and the position after ")".
    std::size_t at = skip_whitespace(text, pos + 1);
    std::string source;
    if (at < text.size() && text[at] != ')') {
        const auto destination = markdown::scan_link_destination(text, at);
        if (!destination) {
            return std::nullopt;
        }
        // Unescaping and normalizing makes the destination comparable with the parser's src
        // attribute, which replacements_in_run relies on.
        source = markdown::normalize_destination(markdown::unescape_string(destination->raw));
        const std::size_t after = destination->end;
        at = skip_whitespace(text, after);
        // A title is tried only when whitespace separated it from the destination; otherwise any
        // character but ")" fails the form.
        if (at > after && at < text.size() && text[at] != ')') {
            const auto title = markdown::scan_link_title(text, at);
            if (!title) {
                return std::nullopt;
            }
            at = skip_whitespace(text, title->end);
        }
    }
    if (at >= text.size() || text[at] != ')') {
        return std::nullopt;
    }
    return std::pair{at + 1, std::move(source)};
}

/// Every "![…]…" of `text` in order, read by the image rule alone.
std::vector<ImageSyntax> image_syntaxes(std::string_view text) {
    // Escapes and code spans are skipped as whole units, so "\![" and images inside backticks are
    // never reported.
    std::vector<ImageSyntax> found;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size() && is_ascii_punctuation(text[i + 1])) {
            i += 2;
            continue;
        }
        if (c == '`') {
            i = skip_code_span(text, i);
            continue;
        }
        if (c != '!' || i + 1 >= text.size() || text[i + 1] != '[') {
            ++i;
            continue;
        }
        const auto close = label_end(text, i + 1);
        if (!close) {
            // An unclosed "![" is stepped over and the scan goes on.
            i += 2;
            continue;
        }
        ImageSyntax image{i, *close + 1, text.substr(i + 2, *close - i - 2), std::nullopt};
        const std::size_t after = *close + 1;
        std::optional<std::pair<std::size_t, std::string>> target;
        // If the parenthesized form does not scan, no later branch accepts "(", so the image keeps
        // the shortcut span ending at "]".
        if (after < text.size() && text[after] == '(') {
            target = inline_target(text, after);
        }
        if (target) {
            image.end = target->first;
            image.source = std::move(target->second);
        } else if (text.substr(after).starts_with("[]")) {
            image.end = after + 2;
        } else if (after < text.size() && text[after] == '[') {
            if (const auto reference = markdown::scan_link_label(text, after)) {
                image.end = reference->end;
            }
        }
        found.push_back(std::move(image));
        // Scanning resumes after the whole image, so a "![" inside its label, destination or title
        // is not reported again.
        i = found.back().end;
    }
    return found;
}

struct Replacement {
    std::size_t begin;
    std::size_t end;
    std::string text;
};

std::string image_markdown(std::string_view label, std::string_view url,
                           std::optional<std::string_view> title) {
    // The title, when present, is always written between double quotes, whatever quotes it
    // originally had.
    std::string out = "![";
    for (const char c : label) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == ']') {
            out += "\\]";
        } else {
            out += c;
        }
    }
    out += "](";
    out += url;
    if (title) {
        out += " \"";
        for (const char c : *title) {
            if (c == '"') {
                out += "&quot;";
            } else {
                out += c;
            }
        }
        out += '"';
    }
    out += ')';
    return out;
}

/// Pairs the parser's images of one run with the syntaxes found in its text, in order: an
/// image takes the next syntax with its label (and, for the inline form, its source).
void replacements_in_run(const Token &run, std::size_t run_offset, const ImageMap &images,
                         std::vector<Replacement> &out) {
    // Syntaxes and image tokens are both in text order, so one cursor that only moves forward
    // pairs them.
    const std::vector<ImageSyntax> syntaxes = image_syntaxes(run.content);
    std::size_t next = 0;
    for (const Token &image : run.children) {
        if (image.kind != TokenKind::Image) {
            continue;
        }
        const std::string_view source = image.attribute("src").value_or("");
        // Skips syntaxes whose label differs from the image token's content, or whose inline
        // source differs from src; reference syntaxes carry no source and match by label.
        while (next < syntaxes.size() &&
               (syntaxes[next].label != image.content ||
                (syntaxes[next].source && *syntaxes[next].source != source))) {
            ++next;
        }
        // With no syntax left, no later image of the run can be paired either, so the run stops.
        if (next == syntaxes.size()) {
            return;
        }
        // The syntax is consumed even when its image is unresolved, so the next image cannot reuse
        // it.
        const ImageSyntax &syntax = syntaxes[next++];
        const auto resolved = images.find(source);
        if (resolved == images.end()) {
            continue;
        }
        // Offsets shift from run-relative to whole-text positions; the title is the parser's
        // attribute, nullopt when the image had none.
        out.push_back(
            Replacement{run_offset + syntax.begin, run_offset + syntax.end,
                        image_markdown(syntax.label, resolved->second, image.attribute("title"))});
    }
}

void collect_replacements(std::span<const Token> tokens, std::string_view text,
                          const std::vector<std::size_t> &line_starts, const ImageMap &images,
                          std::vector<Replacement> &out) {
    // Only tokens of this span are visited, with no descent into children, and only inline runs
    // with a line range and an "![" can yield anything.
    for (const Token &token : tokens) {
        if (token.kind != TokenKind::Inline || !token.lines ||
            token.content.find("![") == std::string_view::npos) {
            continue;
        }
        const auto line_offset = [&](std::uint32_t line) {
            return line < line_starts.size() ? line_starts[line] : text.size();
        };
        const std::size_t begin = line_offset(token.lines->begin);
        // max keeps the slice length non-negative if the range's end offset falls before its
        // begin.
        const std::size_t end = std::max(begin, line_offset(token.lines->end));
        // The run's content must occur verbatim in its lines; quote markers, for example, break it
        // and the run is skipped. Only the first occurrence is used, so identical runs on one line
        // land on the same span.
        const std::size_t found = text.substr(begin, end - begin).find(token.content);
        if (found == std::string_view::npos) {
            continue;
        }
        replacements_in_run(token, begin + found, images, out);
    }
}

} // namespace

std::optional<std::string> percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        // Any byte other than '%' is copied unchanged, raw bytes above 127 included; the first '%'
        // that does not start a full escape fails the whole text.
        if (text[i] != '%') {
            out += text[i++];
            continue;
        }
        const int byte = escaped_byte(text, i);
        if (byte < 0) {
            return std::nullopt;
        }
        i += 3;
        if (byte < 0x80) {
            out += static_cast<char>(byte);
            continue;
        }
        // A byte above 127 must start a valid UTF-8 sequence whose other bytes are escaped
        // too: gather up to three more escaped bytes and take the sequence they begin.
        std::string sequence(1, static_cast<char>(byte));
        // Gathering stops at the first position that is not an escape or once four bytes are held;
        // the length check decides how many belong to the sequence.
        for (std::size_t next = i; sequence.size() < 4; next += 3) {
            const int following = escaped_byte(text, next);
            if (following < 0) {
                break;
            }
            sequence += static_cast<char>(following);
        }
        const std::size_t length = text::utf8_sequence_length(sequence);
        // Zero rejects the text: a lone continuation byte, a missing follower or a sequence the
        // check refuses.
        if (length == 0) {
            return std::nullopt;
        }
        out.append(sequence, 0, length);
        // The lead escape was already passed; each further byte used one more three-character
        // escape, so a two-byte sequence moves i 3 more.
        i += 3 * (length - 1);
    }
    return out;
}

std::vector<WriterImageSource> collect_writer_image_sources(std::string_view text) {
    std::vector<WriterImageSource> sources;
    // Without "![" there can be no image, so parsing is skipped.
    if (text.find("![") == std::string_view::npos) {
        return sources;
    }
    const markdown::Document document = markdown::parse(text, markdown::Options::preview());
    return collect_writer_image_sources(document.tokens());
}

std::vector<WriterImageSource> collect_writer_image_sources(std::span<const Token> tokens) {
    std::vector<WriterImageSource> sources;
    std::set<std::string, std::less<>> seen;
    collect_from(tokens, sources, seen);
    return sources;
}

ImageMap writer_image_map(const std::vector<WriterImageSource> &sources,
                          const std::vector<WriterImageAnswer> &answers) {
    ImageMap images;
    // Matching is by string, not position, so answers in any order or for unknown sources are
    // tolerated, and a later answer for the same decoded name replaces the earlier URL.
    for (const auto &[source, bytes] : answers) {
        if (!bytes) {
            continue;
        }
        const auto url = data_url(*bytes);
        if (!url) {
            continue;
        }
        // Every written spelling with this decoded form gets the same URL, e.g. "my%20pic.png" and
        // "my%20pic%2Epng" both take the answer for "my pic.png".
        for (const WriterImageSource &collected : sources) {
            if (collected.decoded == source) {
                images.insert_or_assign(collected.written, *url);
            }
        }
    }
    return images;
}

namespace {

std::expected<ImageMap, Error> resolve_sources(const std::vector<WriterImageSource> &sources,
                                               const WriterImageReader &read) {
    // No relative sources means the reader is never called.
    if (sources.empty()) {
        return ImageMap{};
    }
    // Decoded forms in collection order; distinct spellings sharing a decoded form appear more
    // than once.
    std::vector<std::string> decoded;
    decoded.reserve(sources.size());
    for (const WriterImageSource &source : sources) {
        decoded.push_back(source.decoded);
    }
    // A reader failure ends the resolution with that same error.
    auto answers = TRY(read(decoded));
    return writer_image_map(sources, answers);
}

} // namespace

std::expected<ImageMap, Error> resolve_writer_images(std::string_view text,
                                                     const WriterImageReader &read) {
    return resolve_sources(collect_writer_image_sources(text), read);
}

std::expected<ImageMap, Error> resolve_writer_images(std::span<const Token> tokens,
                                                     const WriterImageReader &read) {
    return resolve_sources(collect_writer_image_sources(tokens), read);
}

std::string inline_writer_images(std::string_view text, const ImageMap &images) {
    // An empty map or a text without "![" comes back as is, without parsing.
    if (images.empty() || text.find("![") == std::string_view::npos) {
        return std::string(text);
    }
    const markdown::Document document = markdown::parse(text, markdown::Options::preview());
    std::vector<std::size_t> line_starts{0};
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            line_starts.push_back(i + 1);
        }
    }
    std::vector<Replacement> replacements;
    collect_replacements(document.tokens(), text, line_starts, images, replacements);
    // Sorting by begin lets the overlap filter compare each span with the last kept one only.
    std::ranges::sort(replacements, {}, &Replacement::begin);
    // Two runs can find the same first occurrence (identical cells on one line); a span is
    // rewritten once, or the second rewrite would cut into the first one's text.
    std::vector<Replacement> kept;
    for (Replacement &replacement : replacements) {
        if (kept.empty() || replacement.begin >= kept.back().end) {
            kept.push_back(std::move(replacement));
        }
    }
    std::string out(text);
    // Replacing from the last span backwards keeps every earlier begin and end valid while lengths
    // change.
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
        out.replace(it->begin, it->end - it->begin, it->text);
    }
    return out;
}

} // namespace quorvello::render
