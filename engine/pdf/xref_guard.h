#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quorvello::pdf {

/// The most objects a file of `file_size` bytes may claim: its size plus 4,096. Real files spend
/// far more than a byte per object; a hostile one claims millions in a few bytes.
[[nodiscard]] std::size_t object_number_limit(std::size_t file_size);

/// True when every object count or number the file states in plain text stays below `limit`:
/// each trailer's or cross-reference stream's /Size, each /Index range's end, each
/// cross-reference subsection's end and each "N G obj" header. Poppler sizes its object table
/// from these before reading anything, so a file that states 28 million objects in 4 KiB would
/// make it allocate and clear a gigabyte; such a file is refused before poppler sees it.
[[nodiscard]] bool object_numbers_within(std::span<const std::uint8_t> bytes, std::size_t limit);

} // namespace quorvello::pdf
