/*
 * Finds and checks the end of central directory record that closes a package. find_end_record
 * tries each offset from the last possible one downward and takes the first signature whose
 * comment length reaches exactly to the end of the input; parse_end_record copies its fixed
 * fields. end_record_acceptable then checks that record before any entry is walked.
 */
#include "engine/zip/end_record.h"

#include "engine/zip/byte_order.h"

namespace quorvello::zip {

namespace {

constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kLongestComment = 0xFFFF;

EndRecord parse_end_record(std::span<const std::uint8_t> bytes, std::size_t at) {
    EndRecord record;
    record.position = at;
    record.disk_number = read_u16(bytes, at + 4);
    record.central_directory_disk = read_u16(bytes, at + 6);
    record.entries_on_disk = read_u16(bytes, at + 8);
    record.total_entries = read_u16(bytes, at + 10);
    record.central_directory_size = read_u32(bytes, at + 12);
    record.central_directory_offset = read_u32(bytes, at + 16);
    record.comment_length = read_u16(bytes, at + 20);
    return record;
}

} // namespace

std::optional<EndRecord> find_end_record(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kEndRecordSize) {
        return std::nullopt;
    }
    const std::size_t last = bytes.size() - kEndRecordSize;
    // The comment length is 16 bits, so no valid record can start more than 65,535 bytes before
    // the last possible position.
    const std::size_t lowest = last > kLongestComment ? last - kLongestComment : 0;
    // Counts down from last to lowest inclusive; testing before the decrement keeps the loop from
    // wrapping when lowest is 0.
    for (std::size_t at = last + 1; at-- > lowest;) {
        if (read_u32(bytes, at) != kEndRecordSignature) {
            continue;
        }
        if (at + kEndRecordSize + read_u16(bytes, at + 20) == bytes.size()) {
            return parse_end_record(bytes, at);
        }
    }
    return std::nullopt;
}

bool end_record_acceptable(const EndRecord &record, std::size_t entry_limit) {
    if (record.disk_number != 0 || record.central_directory_disk != 0) {
        return false;
    }
    if (record.entries_on_disk != record.total_entries || record.total_entries > entry_limit) {
        return false;
    }
    // Summed in 64 bits so that offset plus size cannot wrap into a false match.
    const std::uint64_t directory_end =
        static_cast<std::uint64_t>(record.central_directory_offset) + record.central_directory_size;
    return directory_end == record.position;
}

} // namespace quorvello::zip
