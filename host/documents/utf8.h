#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorvello::documents {

/// Where and how a byte string stops being UTF-8.
struct Utf8Fault {
    /// Byte offset of the first byte of the first invalid sequence.
    std::size_t offset;
    /// True when the bytes end in the middle of an otherwise valid sequence.
    bool truncated;
};

/// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
/// Returns the first fault, or nullopt when all of `bytes` is valid. A BOM is valid text.
std::optional<Utf8Fault> find_utf8_fault(std::string_view bytes);

/// The decoder's sentence for a fault; it names the byte offset and ends with a full stop.
std::string utf8_fault_sentence(const Utf8Fault &fault);

/// `bytes` with every invalid sequence (each maximal invalid part) replaced by U+FFFD.
std::string to_utf8_lossy(std::string_view bytes);

} // namespace quorvello::documents
