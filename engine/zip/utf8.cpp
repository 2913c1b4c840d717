/*
 * Checks that a byte span is well-formed UTF-8, and converts Latin-1 bytes to UTF-8. is_valid_utf8
 * skips runs of plain ASCII eight bytes at a time. At each other position it asks sequence_length
 * how long the one encoded character there is, and rejects the whole input as soon as that answer
 * is zero. latin1_to_utf8 does not use the validator.
 */
#include "engine/zip/utf8.h"

#include <cstddef>

namespace quorvello::zip {

namespace {

// Continuation bytes have the top bits 10, which covers 0x80 to 0xBF.
bool is_continuation(std::uint8_t byte) {
    return (byte & 0xC0) == 0x80;
}

/// Length of the sequence starting at `at`, or 0 when it is malformed.
std::size_t sequence_length(std::span<const std::uint8_t> bytes, std::size_t at) {
    // The caller keeps at below bytes.size(), so reading the lead byte is always in range.
    const std::uint8_t lead = bytes[at];
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    // The second byte defaults to the full continuation range, and a few lead bytes narrow it.
    std::uint8_t second_min = 0x80;
    std::uint8_t second_max = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) {
            second_min = 0xA0; // overlong below U+0800
        } else if (lead == 0xED) {
            second_max = 0x9F; // UTF-16 surrogates
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) {
            second_min = 0x90; // overlong below U+10000
        } else if (lead == 0xF4) {
            second_max = 0x8F; // above U+10FFFF
        }
    } else {
        // Leads 0x80 to 0xC1 (stray continuations, or two-byte leads that could only give overlong
        // forms) and leads 0xF5 to 0xFF end up here.
        return 0;
    }
    // Truncated sequences are rejected here, before bytes[at + 1] is read below.
    if (at + length > bytes.size()) {
        return 0;
    }
    // Every narrowed range lies inside 0x80 to 0xBF, so this also checks that the second byte is a
    // continuation byte. For example, E0 A0 80 passes, while E0 9F BF is rejected.
    if (bytes[at + 1] < second_min || bytes[at + 1] > second_max) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (!is_continuation(bytes[at + i])) {
            return 0;
        }
    }
    return length;
}

} // namespace

bool is_valid_utf8(std::span<const std::uint8_t> bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        // Plain ASCII dominates XML parts: skip it eight bytes at a time.
        while (at + 8 <= bytes.size()) {
            std::uint64_t word = 0;
            for (std::size_t i = 0; i < 8; ++i) {
                word |= static_cast<std::uint64_t>(bytes[at + i]) << (8 * i);
            }
            // A high bit set in any of the eight bytes breaks out without advancing at, so that
            // byte is checked by sequence_length.
            if ((word & 0x8080808080808080ULL) != 0) {
                break;
            }
            at += 8;
        }
        // The ASCII skip may have consumed the input exactly.
        if (at >= bytes.size()) {
            break;
        }
        const std::size_t length = sequence_length(bytes, at);
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

std::string latin1_to_utf8(std::span<const std::uint8_t> bytes) {
    std::string out;
    // ASCII-only input needs exactly this much space; each higher byte adds one more.
    out.reserve(bytes.size());
    for (std::uint8_t byte : bytes) {
        if (byte < 0x80) {
            out += static_cast<char>(byte);
        } else {
            // For example, 0xE9 becomes 0xC3 0xA9, and 0xFF becomes 0xC3 0xBF.
            out += static_cast<char>(0xC0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return out;
}

} // namespace quorvello::zip
