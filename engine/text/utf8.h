#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorvello::text {

// Every function here reads UTF-8 strictly: no overlong forms, no surrogates (U+D800 to
// U+DFFF), nothing above U+10FFFF, no stray or missing continuation bytes. A byte-order
// mark and NUL are valid text.

/// True when all of `bytes` is well-formed UTF-8.
[[nodiscard]] bool is_valid_utf8(std::string_view bytes) noexcept;
[[nodiscard]] bool is_valid_utf8(std::span<const std::uint8_t> bytes) noexcept;

/// Where and how a byte string stops being UTF-8.
struct Utf8Fault {
    /// Byte offset of the first byte of the first invalid sequence.
    std::size_t offset;
    /// True when the bytes end in the middle of an otherwise valid sequence.
    bool truncated;
};

/// The first fault of `bytes`, or nothing when all of it is valid.
[[nodiscard]] std::optional<Utf8Fault> find_utf8_fault(std::string_view bytes) noexcept;

/// The sentence for a fault of a file's text; it names the byte offset and ends with a full
/// stop.
[[nodiscard]] std::string utf8_fault_sentence(const Utf8Fault &fault);

/// `bytes` with every invalid sequence (each maximal invalid part, the longest prefix of a
/// sequence that could still have become valid, at least one byte) replaced by U+FFFD.
[[nodiscard]] std::string to_utf8_lossy(std::string_view bytes);

/// Length (1 to 4) of the well-formed sequence at the start of `bytes`, or 0 when they are
/// empty or do not start with one.
[[nodiscard]] std::size_t utf8_sequence_length(std::string_view bytes) noexcept;

/// One decoded code point and the number of bytes it took.
struct DecodedChar {
    char32_t code = 0;
    std::size_t length = 0;
};

/// Decodes the sequence starting at `pos`; an invalid byte decodes as U+FFFD of length 1.
/// `pos` must be inside `text`.
[[nodiscard]] DecodedChar decode_utf8(std::string_view text, std::size_t pos) noexcept;

/// Decodes the sequence that ends just before `pos` (0 < `pos` <= size); when the bytes
/// before `pos` end no valid sequence, U+FFFD of length 1.
[[nodiscard]] DecodedChar decode_utf8_before(std::string_view text, std::size_t pos) noexcept;

/// Appends `code` as UTF-8; surrogates and values above U+10FFFF become U+FFFD.
void append_utf8(std::string &out, char32_t code);

/// Each byte taken as the Latin-1 character of the same value, written as UTF-8.
[[nodiscard]] std::string latin1_to_utf8(std::span<const std::uint8_t> bytes);

} // namespace quorvello::text
