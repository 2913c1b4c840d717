#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvello::text {

/// Which 64 letters stand for the six-bit groups.
enum class Base64Alphabet {
    /// A-Z a-z 0-9 + / (RFC 4648 section 4).
    Standard,
    /// A-Z a-z 0-9 - _ (RFC 4648 section 5), for URLs and tokens.
    UrlSafe,
};

/// Whether encoding completes the last group of four with '='.
enum class Base64Padding { Padded, Unpadded };

/// How decoding treats the end of the text.
enum class Base64Ending {
    /// Complete groups of four only: the last one padded with one or two '=' as needed.
    Padded,
    /// As browsers' forgiving decoder: padding may be left out, but when present it may only
    /// be the one or two '=' that complete the last group of four.
    Forgiving,
};

/// `bytes` in Base64, on one line (no line breaks), in the given alphabet.
[[nodiscard]] std::string encode_base64(std::string_view bytes,
                                        Base64Alphabet alphabet = Base64Alphabet::Standard,
                                        Base64Padding padding = Base64Padding::Padded);

/// The bytes of standard-alphabet Base64 `text`, or nothing when it does not decode: a
/// letter outside the alphabet (white space and line breaks included), '=' anywhere but in
/// the padding, or an ending `ending` does not allow. Unused low bits of the last letter
/// are ignored, as browsers do.
[[nodiscard]] std::optional<std::string> decode_base64(std::string_view text, Base64Ending ending);

/// Whether `decode_base64(text, ending)` decodes, found without decoding.
[[nodiscard]] bool is_base64(std::string_view text, Base64Ending ending);

} // namespace quorvello::text
