#include "engine/text/utf8.h"

namespace quorvello::text {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

constexpr bool is_continuation(unsigned char byte) noexcept {
    return (byte & 0xC0U) == 0x80U;
}

// The result of reading one sequence at a position: how many bytes it covers, whether they
// form a whole valid character and which. An invalid part is as long as its longest valid
// prefix (at least one byte), the usual "maximal subpart" rule for replacement.
struct Step {
    std::size_t length;
    bool valid;
    bool truncated;
    char32_t code;
};

Step read_step(std::string_view bytes, std::size_t at) noexcept {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    if (lead < 0x80U) {
        return {1, true, false, lead};
    }
    std::size_t length = 0;
    // The second byte's range carries all the strictness: the lead alone cannot tell an
    // overlong form, a surrogate or a value above U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    char32_t code = 0;
    if (lead >= 0xC2U && lead <= 0xDFU) {
        length = 2;
        code = lead & 0x1FU;
    } else if (lead >= 0xE0U && lead <= 0xEFU) {
        length = 3;
        code = lead & 0x0FU;
        low = lead == 0xE0U ? 0xA0 : 0x80;  // overlong below U+0800
        high = lead == 0xEDU ? 0x9F : 0xBF; // UTF-16 surrogates
    } else if (lead >= 0xF0U && lead <= 0xF4U) {
        length = 4;
        code = lead & 0x07U;
        low = lead == 0xF0U ? 0x90 : 0x80;  // overlong below U+10000
        high = lead == 0xF4U ? 0x8F : 0xBF; // above U+10FFFF
    } else {
        return {1, false, false, 0xFFFD};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (at + i >= bytes.size()) {
            return {i, false, true, 0xFFFD};
        }
        const auto next = static_cast<unsigned char>(bytes[at + i]);
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) {
            return {i, false, false, 0xFFFD};
        }
        code = (code << 6U) | (next & 0x3FU);
    }
    return {length, true, false, code};
}

// The first byte at or after `at` that is not ASCII; plain ASCII dominates most text, so it
// is skipped eight bytes at a time.
std::size_t skip_ascii(std::string_view bytes, std::size_t at) noexcept {
    while (at + 8 <= bytes.size()) {
        std::uint64_t word = 0;
        for (std::size_t i = 0; i < 8; ++i) {
            word |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at + i]))
                    << (8 * i);
        }
        if ((word & 0x8080808080808080ULL) != 0) {
            break;
        }
        at += 8;
    }
    while (at < bytes.size() && static_cast<unsigned char>(bytes[at]) < 0x80U) {
        ++at;
    }
    return at;
}

} // namespace

std::optional<Utf8Fault> find_utf8_fault(std::string_view bytes) noexcept {
    std::size_t at = skip_ascii(bytes, 0);
    while (at < bytes.size()) {
        const Step step = read_step(bytes, at);
        if (!step.valid) {
            return Utf8Fault{at, step.truncated};
        }
        at = skip_ascii(bytes, at + step.length);
    }
    return std::nullopt;
}

bool is_valid_utf8(std::string_view bytes) noexcept {
    return !find_utf8_fault(bytes).has_value();
}

bool is_valid_utf8(std::span<const std::uint8_t> bytes) noexcept {
    return is_valid_utf8(
        std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
}

std::string utf8_fault_sentence(const Utf8Fault &fault) {
    return std::string("The file is not valid UTF-8: ") +
           (fault.truncated ? "incomplete" : "invalid") + " byte sequence at byte offset " +
           std::to_string(fault.offset) + ".";
}

std::string to_utf8_lossy(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t ascii_end = skip_ascii(bytes, at);
        text.append(bytes.substr(at, ascii_end - at));
        at = ascii_end;
        if (at >= bytes.size()) {
            break;
        }
        const Step step = read_step(bytes, at);
        text.append(step.valid ? bytes.substr(at, step.length) : kReplacement);
        at += step.length;
    }
    return text;
}

std::size_t utf8_sequence_length(std::string_view bytes) noexcept {
    if (bytes.empty()) {
        return 0;
    }
    const Step step = read_step(bytes, 0);
    return step.valid ? step.length : 0;
}

DecodedChar decode_utf8(std::string_view text, std::size_t pos) noexcept {
    const Step step = read_step(text, pos);
    if (!step.valid) {
        return {0xFFFD, 1};
    }
    return {step.code, step.length};
}

DecodedChar decode_utf8_before(std::string_view text, std::size_t pos) noexcept {
    std::size_t start = pos - 1;
    // A code point is at most four bytes: step back over continuation bytes.
    while (start > 0 && pos - start < 4 &&
           is_continuation(static_cast<unsigned char>(text[start]))) {
        --start;
    }
    const DecodedChar decoded = decode_utf8(text, start);
    if (start + decoded.length != pos) {
        return {0xFFFD, 1};
    }
    return decoded;
}

void append_utf8(std::string &out, char32_t code) {
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        code = 0xFFFD;
    }
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6U)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3FU)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12U)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6U) & 0x3FU)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3FU)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18U)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12U) & 0x3FU)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6U) & 0x3FU)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3FU)));
    }
}

std::string latin1_to_utf8(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const std::uint8_t byte : bytes) {
        if (byte < 0x80) {
            out += static_cast<char>(byte);
        } else {
            out += static_cast<char>(0xC0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return out;
}

} // namespace quorvello::text
