/*
 * Little-endian field reads and appends used by the end-record search and the entry walk, plus the
 * four record signatures they compare against 32-bit reads. The reads take a span and an offset
 * and check no bounds, so each caller first makes sure that at + 2, 4 or 8 bytes fit. The appends
 * grow a byte vector in place, lowest byte first.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quorvello::zip {

/// ZIP record signatures.
inline constexpr std::uint32_t kLocalHeaderSignature = 0x04034B50;
inline constexpr std::uint32_t kCentralHeaderSignature = 0x02014B50;
inline constexpr std::uint32_t kEndRecordSignature = 0x06054B50;
inline constexpr std::uint32_t kDataDescriptorSignature = 0x08074B50;

/// Little-endian reads; the caller guarantees the bytes are there.
inline std::uint16_t read_u16(std::span<const std::uint8_t> bytes, std::size_t at) {
    // Each byte is promoted to int before the shift, so bytes 0x34 then 0x12 give 0x1234.
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

inline std::uint32_t read_u32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) |
           (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes[at + 2]) << 16) |
           (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

inline std::uint64_t read_u64(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint64_t>(read_u32(bytes, at)) |
           (static_cast<std::uint64_t>(read_u32(bytes, at + 4)) << 32);
}

/// Little-endian appends.
inline void put_u16(std::vector<std::uint8_t> &out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

inline void put_u32(std::vector<std::uint8_t> &out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
    }
}

} // namespace quorvello::zip
