/*
 * Builds output file names from source names. It takes the stem, cleans it character by character,
 * trims it, and cuts it to fit next to a suffix within kMaxNameBytes. Callers must pass text
 * already checked as UTF-8 to the character helpers, because the helpers read lead bytes without
 * checking them.
 */
#include "host/output/output_name.h"

#include "engine/text/utf8.h"
#include "host/output/output_format.h"

#include <cstdint>
#include <span>

namespace quorvello::host::output {
namespace {

constexpr std::size_t kMaxStemCharacters = 100;
constexpr std::string_view kTrimmed = ". ";

// Length of the UTF-8 sequence that starts with `lead` (the text is known to be valid).
std::size_t sequence_length(unsigned char lead) {
    // Because the text is valid, a continuation byte (0x80 to 0xBF) never arrives here as a lead
    // byte. Only the range boundaries matter.
    if (lead < 0x80) {
        return 1;
    }
    if (lead < 0xE0) {
        return 2;
    }
    return lead < 0xF0 ? 3 : 4;
}

bool is_continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Strips dots and spaces from both ends: "  ..a b.  " becomes "a b", and a text made only of dots
// and spaces becomes empty.
std::string_view trimmed(std::string_view text) {
    const std::size_t begin = text.find_first_not_of(kTrimmed);
    if (begin == std::string_view::npos) {
        return {};
    }
    const std::size_t end = text.find_last_not_of(kTrimmed);
    return text.substr(begin, end - begin + 1);
}

// The first 100 characters with unsafe ones replaced by "_".
std::string replaced_stem(std::string_view stem) {
    std::string out;
    std::size_t characters = 0;
    // The loop counts characters, not bytes, so 100 characters of four-byte script can still be
    // 400 bytes. fitted cuts that down afterwards.
    for (std::size_t i = 0; i < stem.size() && characters < kMaxStemCharacters; ++characters) {
        const auto lead = static_cast<unsigned char>(stem[i]);
        const std::size_t length = sequence_length(lead);
        const std::string_view character = stem.substr(i, length);
        i += length;
        // The C1 controls U+0080 to U+009F are encoded as C2 80 through C2 9F.
        const bool c1_control =
            length == 2 && lead == 0xC2 && static_cast<unsigned char>(character[1]) <= 0x9F;
        const bool reserved =
            length == 1 && std::string_view("/\\:*?\"<>|").find(character[0]) != std::string::npos;
        if (lead < 0x20 || lead == 0x7F || c1_control || reserved) {
            out += '_';
        } else {
            out += character;
        }
    }
    return out;
}

// The stem shortened so that stem + suffix fits one file name; a cut can leave dots or spaces
// at the end, which are trimmed again.
std::string fitted(std::string_view stem, std::string_view suffix, std::string_view fallback) {
    // With the suffix "-converted.docx" (15 bytes), the stem is cut to at most 240 bytes. If
    // nothing is left after trimming, the fallback is used.
    const std::string_view cut = trimmed(cut_at_character(stem, kMaxNameBytes - suffix.size()));
    return std::string(cut.empty() ? fallback : cut) + std::string(suffix);
}

} // namespace

std::string_view cut_at_character(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) {
        return text;
    }
    std::size_t end = max_bytes;
    // This steps back past continuation bytes so the cut lands on a lead byte. For "aé" (61 C3 A9)
    // with max_bytes 2, text[2] is A9, so end becomes 1 and the result is "a".
    while (end > 0 && is_continuation(static_cast<unsigned char>(text[end]))) {
        --end;
    }
    return text.substr(0, end);
}

std::expected<std::string, std::string> conversion_output_name(std::string_view name,
                                                               std::string_view format) {
    const auto extension = output_extension(format);
    if (!extension) {
        return std::unexpected(std::string(kUnsupportedFormatMessage));
    }
    // The cut is at the last dot: "report.final.pdf" gives "report.final". A name with no dot is
    // used whole, and ".hidden" gives an empty stem that becomes "Document".
    const std::size_t dot = name.rfind('.');
    const std::string_view stem = dot == std::string_view::npos ? name : name.substr(0, dot);
    const bool valid = text::is_valid_utf8(
        std::span(reinterpret_cast<const std::uint8_t *>(stem.data()), stem.size()));
    // An invalid stem becomes empty, and fitted then substitutes "Document".
    const std::string cleaned = valid ? replaced_stem(stem) : std::string();
    return fitted(trimmed(cleaned), "-converted." + std::string(*extension), "Document");
}

std::expected<std::string, std::string> export_default_name(std::string_view name,
                                                            std::string_view format) {
    const auto extension = output_extension(format);
    if (!extension) {
        return std::unexpected(std::string(kUnsupportedFormatMessage));
    }
    // The stem comes from std::filesystem, so any folder part is dropped, and no character
    // replacement or trimming is done here, unlike conversion_output_name.
    const std::string stem = std::filesystem::path(std::string(name)).filename().stem().string();
    const std::string suffix = "-export." + std::string(*extension);
    if (stem.empty()) {
        return "Untitled" + suffix;
    }
    const std::string_view cut = cut_at_character(stem, kMaxNameBytes - suffix.size());
    return std::string(cut.empty() ? std::string_view("Untitled") : cut) + suffix;
}

bool has_exact_extension(const std::filesystem::path &path, std::string_view extension) {
    const std::string found = path.filename().extension().string();
    // A file name with no extension gives an empty string, which is false. Otherwise the leading
    // dot is skipped and the comparison is exact, case included.
    return !found.empty() && std::string_view(found).substr(1) == extension;
}

} // namespace quorvello::host::output
