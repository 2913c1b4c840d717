#include "engine/text/base64.h"

#include <array>
#include <cstdint>

namespace quorvello::text {
namespace {

constexpr std::string_view kStandardLetters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUrlSafeLetters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

constexpr std::uint8_t kNotALetter = 0xFF;

// Letter to six-bit value for the standard alphabet, one lookup per letter.
constexpr std::array<std::uint8_t, 256> kStandardValues = [] {
    std::array<std::uint8_t, 256> values{};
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
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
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

std::optional<std::string> decode_base64(std::string_view text, Base64Ending ending) {
    const auto body = unpadded_body(text, ending);
    if (!body) {
        return std::nullopt;
    }
    std::string out;
    out.reserve(body->size() / 4 * 3 + 2);
    std::uint32_t bits = 0;
    int held = 0;
    for (const char letter : *body) {
        const std::uint8_t value = kStandardValues[static_cast<unsigned char>(letter)];
        if (value == kNotALetter) {
            return std::nullopt;
        }
        bits = bits << 6 | value;
        held += 6;
        if (held >= 8) {
            held -= 8;
            out += static_cast<char>(bits >> held & 0xFF);
        }
    }
    return out;
}

} // namespace quorvello::text
