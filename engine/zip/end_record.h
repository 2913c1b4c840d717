#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace quorvello::zip {

/// The end of central directory record, as found at the end of a package.
struct EndRecord {
    std::size_t position = 0;
    std::uint16_t disk_number = 0;
    std::uint16_t central_directory_disk = 0;
    std::uint16_t entries_on_disk = 0;
    std::uint16_t total_entries = 0;
    std::uint32_t central_directory_size = 0;
    std::uint32_t central_directory_offset = 0;
    std::uint16_t comment_length = 0;
};

/// Searches backwards from length−22 down to max(0, length−65,557) for the first end record
/// whose comment runs exactly to the end of the input; nothing when there is none.
[[nodiscard]] std::optional<EndRecord> find_end_record(std::span<const std::uint8_t> bytes);

/// True when the record describes one disk, agrees with itself, declares at most
/// `entry_limit` entries, and its central directory ends exactly where the record starts.
[[nodiscard]] bool end_record_acceptable(const EndRecord &record, std::size_t entry_limit);

} // namespace quorvello::zip
