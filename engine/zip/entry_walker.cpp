/*
 * Walks a package's local headers front to back over a growing prefix of the input and hands each
 * entry's raw data to an EntryHandler. advance calls step repeatedly, and step dispatches on the
 * state: Between looks for the next local header, KnownSize feeds data up to the header's
 * compressed size, and UntilSignature scans for the signature that ends a bit-3 entry. A step
 * returns false when it needs more bytes or has stopped, so advance can be called again with a
 * larger prefix. finish then turns an unfinished entry into damage, and the handler's failed()
 * stops the loop after any step.
 */
#include "engine/zip/entry_walker.h"

#include "engine/text/utf8.h"
#include "engine/zip/byte_order.h"

#include <algorithm>
#include <optional>

namespace quorvello::zip {

namespace {

constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::uint16_t kZip64ExtraId = 0x0001;
constexpr std::uint32_t kSizeInZip64Extra = 0xFFFFFFFF;

/// Replaces sizes of 0xFFFFFFFF by the 8-byte values of the Zip64 extra block, if any.
void apply_zip64_extra(std::span<const std::uint8_t> extra, LocalHeader &header) {
    // Blocks are id, size, then data. A block whose declared size runs past the extra field is cut
    // to the bytes that are there, and the walk stops at the first Zip64 block.
    std::size_t at = 0;
    while (at + 4 <= extra.size()) {
        const std::uint16_t id = read_u16(extra, at);
        const std::uint16_t size = read_u16(extra, at + 2);
        const std::span<const std::uint8_t> block =
            extra.subspan(at + 4, std::min<std::size_t>(size, extra.size() - at - 4));
        at += 4 + static_cast<std::size_t>(size);
        if (id != kZip64ExtraId) {
            continue;
        }
        header.zip64 = true;
        // The local header's block holds the uncompressed size, then the compressed size.
        std::size_t field = 0;
        if (header.uncompressed_size == kSizeInZip64Extra && field + 8 <= block.size()) {
            header.uncompressed_size = read_u64(block, field);
        }
        // With 16 or more bytes the compressed size is taken from offset 8; a shorter block is
        // read from offset 0, as when only the compressed size is stored.
        if (block.size() >= 16) {
            field = 8;
        }
        if (header.compressed_size == kSizeInZip64Extra && field + 8 <= block.size()) {
            header.compressed_size = read_u64(block, field);
        }
        return;
    }
}

// The caller has already checked that the fixed part, name and extra field lie inside input.
// Returns nothing only when a name flagged as UTF-8 is not valid UTF-8.
std::optional<LocalHeader> parse_local_header(std::span<const std::uint8_t> input, std::size_t at) {
    LocalHeader header;
    header.flags = read_u16(input, at + 6);
    header.method = read_u16(input, at + 8);
    header.compressed_size = read_u32(input, at + 18);
    header.uncompressed_size = read_u32(input, at + 22);
    const std::size_t name_length = read_u16(input, at + 26);
    const std::size_t extra_length = read_u16(input, at + 28);
    const auto name = input.subspan(at + kLocalHeaderSize, name_length);
    if (header.utf8_name()) {
        if (!text::is_valid_utf8(name)) {
            return std::nullopt;
        }
        header.name.assign(name.begin(), name.end());
    } else {
        header.name = text::latin1_to_utf8(name);
    }
    apply_zip64_extra(input.subspan(at + kLocalHeaderSize + name_length, extra_length), header);
    return header;
}

// These are the signatures that may follow the data of an entry whose sizes come after it.
bool ends_data(std::uint32_t signature) {
    return signature == kDataDescriptorSignature || signature == kLocalHeaderSignature ||
           signature == kCentralHeaderSignature;
}

} // namespace

void EntryWalker::advance(std::size_t available) {
    // Clamped so that a caller asking for more than the input cannot make a read go past its end.
    available = std::min(available, m_input.size());
    while (!m_handler.failed() && step(available)) {
    }
}

void EntryWalker::finish() {
    advance(m_input.size());
    if (m_handler.failed()) {
        return;
    }
    switch (m_state) {
    case State::Between:
        // Fewer than four bytes are left, or a local header is cut short.
        if (m_position + 4 <= m_input.size()) {
            m_state = State::Damaged;
        }
        break;
    // An entry that is still open once all input has been given ran past the end.
    case State::KnownSize:
    case State::UntilSignature:
        m_state = State::Damaged;
        break;
    case State::Done:
    case State::Damaged:
        break;
    }
}

bool EntryWalker::step(std::size_t available) {
    switch (m_state) {
    case State::Between:
        return step_between(available);
    case State::KnownSize:
        return step_known_size(available);
    case State::UntilSignature:
        return step_until_signature(available);
    case State::Done:
    case State::Damaged:
        return false;
    }
    return false;
}

bool EntryWalker::step_between(std::size_t available) {
    while (m_position + 4 <= available) {
        const std::uint32_t signature = read_u32(m_input, m_position);
        if (signature == kCentralHeaderSignature || signature == kEndRecordSignature) {
            m_state = State::Done;
            return false;
        }
        if (signature != kLocalHeaderSignature) {
            // Bytes between entries are not ours to interpret: look for the next header.
            ++m_position;
            continue;
        }
        // The name and extra lengths are stored in the fixed header, so all 30 of its bytes must
        // be present before header_end can be computed.
        if (m_position + kLocalHeaderSize > available) {
            return false;
        }
        const std::size_t header_end = m_position + kLocalHeaderSize +
                                       read_u16(m_input, m_position + 26) +
                                       read_u16(m_input, m_position + 28);
        if (header_end > available) {
            return false;
        }
        // Example: a header at 0 with a 17-byte name and no extra field gives header_end 47.
        return start_entry(header_end);
    }
    return false;
}

bool EntryWalker::start_entry(std::size_t header_end) {
    const auto header = parse_local_header(m_input, m_position);
    if (!header) {
        m_state = State::Damaged;
        return false;
    }
    // The handler is asked before any data is fed; on_data and on_entry_end are sent only for
    // wanted entries.
    m_wanted = m_handler.on_entry(*header);
    m_zip64 = header->zip64;
    m_data_start = header_end;
    m_fed = header_end;
    if (header->sizes_follow_data()) {
        m_scan = header_end;
        m_state = State::UntilSignature;
    } else {
        m_data_end = static_cast<std::uint64_t>(header_end) + header->compressed_size;
        m_state = State::KnownSize;
    }
    return true;
}

bool EntryWalker::step_known_size(std::size_t available) {
    // Data is fed as it arrives. Example: with data from 47 to 2,047 and 1,024 bytes available,
    // bytes 47 to 1,024 go now, and the rest goes on a later advance once 2,047 bytes are
    // available.
    const std::size_t reachable =
        static_cast<std::size_t>(std::min<std::uint64_t>(available, m_data_end));
    if (m_wanted && reachable > m_fed) {
        m_handler.on_data(m_input.subspan(m_fed, reachable - m_fed));
    }
    m_fed = std::max(m_fed, reachable);
    if (m_data_end > available) {
        return false;
    }
    if (m_wanted) {
        m_handler.on_entry_end();
    }
    m_position = static_cast<std::size_t>(m_data_end);
    m_state = State::Between;
    return true;
}

bool EntryWalker::step_until_signature(std::size_t available) {
    while (m_scan + 4 <= available && !ends_data(read_u32(m_input, m_scan))) {
        ++m_scan;
    }
    if (m_scan + 4 > available) {
        return false;
    }
    const std::size_t found = m_scan;
    std::size_t data_end = found;
    std::size_t next = found;
    if (read_u32(m_input, found) == kDataDescriptorSignature) {
        // A signed descriptor holds a signature, a CRC and two sizes, each of 4 bytes, or 8 bytes
        // for the sizes with Zip64.
        next = found + (m_zip64 ? 24 : 16);
        if (next > available) {
            return false;
        }
    } else {
        // A descriptor without its optional signature sits just before the next header.
        const std::size_t descriptor = m_zip64 ? 20 : 12;
        // The data is too short to hold even the unsigned descriptor.
        if (found < m_data_start + descriptor) {
            m_state = State::Damaged;
            return false;
        }
        data_end = found - descriptor;
    }
    if (m_wanted) {
        // Unlike KnownSize entries, bit-3 entries are fed in one piece once their end is known.
        m_handler.on_data(m_input.subspan(m_data_start, data_end - m_data_start));
        m_handler.on_entry_end();
    }
    m_position = next;
    m_state = State::Between;
    return true;
}

} // namespace quorvello::zip
