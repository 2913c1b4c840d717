/*
 * Encodes bytes as base64 in the standard or URL-safe alphabet, with or without padding, and
 * checks or decodes base64 text. Checking and decoding share unpadded_body, which strips padding,
 * enforces the required ending and rejects a single leftover letter. Every remaining letter is
 * then looked up in kStandardValues. Letters are not tested one by one: an invalid letter's table
 * value has the high bit set. OR-ing all looked-up values and testing bit 7 once after the loop
 * decides validity.
 */
#include "engine/text/base64.h"

#include <array>
#include <cstdint>

namespace quorvello::text {
namespace {

constexpr std::string_view kStandardLetters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUrlSafeLetters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Valid values run from 0 to 63, so only this marker sets bit 7, and the OR-accumulated checks
// rely on that.
constexpr std::uint8_t kNotALetter = 0xFF;

// Letter to six-bit value for the standard alphabet, one lookup per letter.
constexpr std::array<std::uint8_t, 256> kStandardValues = [] {
    std::array<std::uint8_t, 256> values{};
    // Filling first makes every byte map to kNotALetter unless it is one of the standard letters,
    // so '-' and '_' map to it too.
    values.fill(kNotALetter);
    for (std::size_t i = 0; i < kStandardLetters.size(); ++i) {
        values[static_cast<unsigned char>(kStandardLetters[i])] = static_cast<std::uint8_t>(i);
    }
    return values;
}();

unsigned byte_at(std::string_view bytes, std::size_t at) {
    return static_cast<unsigned char>(bytes[at]);
}

// The body of `text` without its padding, or nothing when the ending is not allowed.
std::optional<std::string_view> unpadded_body(std::string_view text, Base64Ending ending) {
    // Only a length that is a multiple of four may end in padding, and at most two '=' are
    // removed. "A===" leaves "A=", whose '=' then fails the letter check. An empty text stays
    // empty and decodes to an empty string.
    if (text.size() % 4 == 0) {
        for (int i = 0; i < 2 && !text.empty() && text.back() == '='; ++i) {
            text.remove_suffix(1);
        }
    } else if (ending == Base64Ending::Padded) {
        return std::nullopt;
    }
    // One letter left over holds six bits, less than a byte.
    if (text.size() % 4 == 1) {
        return std::nullopt;
    }
    return text;
}

} // namespace

std::string encode_base64(std::string_view bytes, Base64Alphabet alphabet, Base64Padding padding) {
    const std::string_view letters =
        alphabet == Base64Alphabet::Standard ? kStandardLetters : kUrlSafeLetters;
    std::string out;
    // This reserves room for the padded length, four letters per started group of three bytes. The
    // unpadded form never needs more.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Three bytes make 24 bits, which are read out from the top as four six-bit letter
        // indices.
        const unsigned group =
            byte_at(bytes, i) << 16 | byte_at(bytes, i + 1) << 8 | byte_at(bytes, i + 2);
        out += letters[group >> 18 & 63];
        out += letters[group >> 12 & 63];
        out += letters[group >> 6 & 63];
        out += letters[group & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest == 0) {
        return out;
    }
    // The one or two leftover bytes go at the top of the 24 bits: one byte gives two letters, two
    // bytes give three. For "M" (0x4D) the group is 0x4D0000, giving indices 19 and 16, so "TQ",
    // or "TQ==" when padded.
    unsigned group = byte_at(bytes, i) << 16;
    if (rest == 2) {
        group |= byte_at(bytes, i + 1) << 8;
    }
    out += letters[group >> 18 & 63];
    out += letters[group >> 12 & 63];
    if (rest == 2) {
        out += letters[group >> 6 & 63];
    }
    if (padding == Base64Padding::Padded) {
        out.append(rest == 1 ? 2 : 1, '=');
    }
    return out;
}

bool is_base64(std::string_view text, Base64Ending ending) {
    const auto body = unpadded_body(text, ending);
    if (!body) {
        return false;
    }
    // Every value outside the alphabet has its high bit set: one test after the whole loop.
    std::uint8_t seen = 0;
    for (const char letter : *body) {
        seen |= kStandardValues[static_cast<unsigned char>(letter)];
    }
    return (seen & 0x80) == 0;
}

std::optional<std::string> decode_base64(std::string_view text, Base64Ending ending) {
    const auto body = unpadded_body(text, ending);
    if (!body) {
        return std::nullopt;
    }
    const std::size_t groups = body->size() / 4;
    const std::size_t rest = body->size() % 4; // 0, 2 or 3 letters: 0, 1 or 2 bytes
    // Trailing letters give one byte fewer than their count: 2 letters hold 12 bits, one byte, and
    // 3 letters hold 18 bits, two bytes. For "TWE" that is 0 groups, rest 3 and size 2.
    const std::size_t size = groups * 3 + (rest == 0 ? 0 : rest - 1);
    const auto value = [&](std::size_t at) -> std::uint32_t {
        return kStandardValues[static_cast<unsigned char>((*body)[at])];
    };
    std::string out;
    bool valid = true;
    // The buffer is written in place for exactly size bytes and kept at that size. Invalid letters
    // still get written, and the whole output is discarded afterwards when valid is false.
    out.resize_and_overwrite(size, [&](char *bytes, std::size_t) {
        std::uint32_t seen = 0;
        for (std::size_t group = 0; group < groups; ++group) {
            const std::size_t at = group * 4;
            const std::uint32_t a = value(at), b = value(at + 1), c = value(at + 2),
                                d = value(at + 3);
            seen |= a | b | c | d;
            const std::uint32_t bits = a << 18 | b << 12 | c << 6 | d;
            bytes[group * 3] = static_cast<char>(bits >> 16 & 0xFF);
            bytes[group * 3 + 1] = static_cast<char>(bits >> 8 & 0xFF);
            bytes[group * 3 + 2] = static_cast<char>(bits & 0xFF);
        }
        if (rest != 0) {
            // The last letters' unused low bits are dropped, as browsers do.
            const std::size_t at = groups * 4;
            const std::uint32_t a = value(at), b = value(at + 1), c = rest == 3 ? value(at + 2) : 0;
            seen |= a | b | c;
            // With "TR" and "TQ" alike, the second letter's low four bits fall outside the one
            // output byte, so both decode to "M".
            const std::uint32_t bits = a << 18 | b << 12 | c << 6;
            bytes[groups * 3] = static_cast<char>(bits >> 16 & 0xFF);
            if (rest == 3) {
                bytes[groups * 3 + 1] = static_cast<char>(bits >> 8 & 0xFF);
            }
        }
        // Every value outside the alphabet has its high bit set.
        valid = (seen & 0x80) == 0;
        return size;
    });
    // valid is set inside the callback, so it is read only after resize_and_overwrite has
    // returned.
    if (!valid) {
        return std::nullopt;
    }
    return out;
}

} // namespace quorvello::text
