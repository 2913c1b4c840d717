/*
 * Describes each entry as a `RawEntry` whose header fields can be overridden independently of its
 * data, so the CRC, sizes, flags and method can contradict the content. `stored` and `deflated`
 * fill an entry consistently, and modifiers such as `with_descriptor` then bend single fields.
 * `build_archive` writes every local header with its data and optional descriptor, then the
 * central directory with the offsets it recorded, then the end record, with `EndOverrides`
 * replacing any end-record field. All integers are written little-endian by the `put` helpers.
 */
#pragma once

// Builds ZIP archives byte by byte, so tests can make exactly the damage they need.

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvello::zip::fixture {

using Bytes = std::vector<std::uint8_t>;

// `Signed` writes the descriptor signature before the CRC and sizes, `Unsigned` omits it, and
// `SignedZip64` writes 8-byte sizes.
enum class Descriptor { None, Signed, Unsigned, SignedZip64 };

struct RawEntry {
    std::string name;
    Bytes data; // the bytes as stored after the header
    // 0 for stored, 8 for DEFLATE, as `deflated` sets.
    std::uint16_t method = 0;
    std::uint16_t flags = 0;
    std::uint32_t crc = 0;
    std::uint64_t uncompressed = 0;                 // declared uncompressed size
    std::optional<std::uint32_t> header_compressed; // overrides the header's compressed size
    std::optional<std::uint32_t> header_uncompressed;
    // Written only in the local header; the central directory entry gets an extra length of 0.
    Bytes extra;
    Descriptor descriptor = Descriptor::None;
    bool listed = true; // appears in the central directory
    bool local = true;  // has a local header and data
};

// Each unset field is computed from the entries as written. `prefix` and `trailing` place bytes
// outside the archive proper.
struct EndOverrides {
    std::optional<std::uint16_t> disk;
    std::optional<std::uint16_t> directory_disk;
    std::optional<std::uint16_t> entries_on_disk;
    std::optional<std::uint16_t> total_entries;
    std::optional<std::uint32_t> directory_size;
    std::optional<std::uint32_t> directory_offset;
    std::string comment;
    // Written in place of the real comment length, so it can disagree with `comment`.
    std::optional<std::uint16_t> comment_length;
    Bytes prefix;   // bytes before the first entry (offsets are shifted to match)
    Bytes trailing; // bytes after the end record
};

// Writes the low byte first, so 0x1234 becomes 0x34 then 0x12. Bits above 16 are dropped.
inline void put16(Bytes &out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}
inline void put32(Bytes &out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
inline void put64(Bytes &out, std::uint64_t v) {
    put32(out, static_cast<std::uint32_t>(v));
    put32(out, static_cast<std::uint32_t>(v >> 32));
}

inline Bytes bytes_of(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// zlib's CRC-32 seeded with 0, the checksum ZIP stores for the uncompressed content.
inline std::uint32_t crc_of(const Bytes &content) {
    return static_cast<std::uint32_t>(crc32(0L, content.data(), static_cast<uInt>(content.size())));
}

// Negative window bits make zlib emit a raw DEFLATE stream with no zlib header or trailer, the
// form method 8 stores. The buffer is sized by `deflateBound` plus slack, so one `Z_FINISH` call
// finishes the stream, and it is then cut to `total_out`.
inline Bytes raw_deflate(const Bytes &content, int level = 6) {
    z_stream stream{};
    deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&stream, static_cast<uLong>(content.size())) + 16);
    stream.next_in = const_cast<Bytef *>(content.data());
    stream.avail_in = static_cast<uInt>(content.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

/// A stored entry holding `text`.
inline RawEntry stored(std::string name, std::string_view text) {
    RawEntry entry;
    entry.name = std::move(name);
    entry.data = bytes_of(text);
    entry.crc = crc_of(entry.data);
    entry.uncompressed = entry.data.size();
    return entry;
}

/// A DEFLATE entry holding `content`.
inline RawEntry deflated(std::string name, const Bytes &content) {
    RawEntry entry;
    entry.name = std::move(name);
    entry.method = 8;
    entry.data = raw_deflate(content);
    entry.crc = crc_of(content);
    entry.uncompressed = content.size();
    return entry;
}

inline RawEntry deflated(std::string name, std::string_view text) {
    return deflated(std::move(name), bytes_of(text));
}

/// Sizes only in a data descriptor after the data (flag bit 3).
inline RawEntry with_descriptor(RawEntry entry, Descriptor descriptor) {
    // Bit 3 zeroes the CRC and sizes in the local header only. `build_archive` then writes the
    // descriptor after the data unless `descriptor` is `None`.
    entry.flags |= 0x0008;
    entry.descriptor = descriptor;
    return entry;
}

// Writes the fields that local and central headers share, in order: version 20, flags, method,
// time 0, date 33, CRC, both sizes, name length and extra length. Deferred sizes apply only to the
// local copy, so the directory always carries the real CRC and sizes unless they are overridden.
inline void put_header_fields(Bytes &out, const RawEntry &e, bool local) {
    const bool sizes_later = (e.flags & 0x0008) != 0 && local;
    put16(out, 20);
    put16(out, e.flags);
    put16(out, e.method);
    put16(out, 0);
    put16(out, 33);
    put32(out, sizes_later ? 0 : e.crc);
    put32(out, e.header_compressed.value_or(
                   sizes_later ? 0 : static_cast<std::uint32_t>(e.data.size())));
    put32(out, e.header_uncompressed.value_or(
                   sizes_later ? 0 : static_cast<std::uint32_t>(e.uncompressed)));
    put16(out, static_cast<std::uint32_t>(e.name.size()));
    put16(out, static_cast<std::uint32_t>(local ? e.extra.size() : 0));
}

// Offsets include `prefix`, so directory offsets stay correct when bytes are prepended.
inline Bytes build_archive(const std::vector<RawEntry> &entries, const EndOverrides &end = {}) {
    Bytes out = end.prefix;
    std::vector<std::uint32_t> offsets;
    for (const RawEntry &e : entries) {
        // An offset is recorded even for an entry with no local header. It then points at whatever
        // is written next, the following entry or the directory.
        offsets.push_back(static_cast<std::uint32_t>(out.size()));
        if (!e.local) {
            continue;
        }
        put32(out, 0x04034B50);
        put_header_fields(out, e, true);
        out.insert(out.end(), e.name.begin(), e.name.end());
        out.insert(out.end(), e.extra.begin(), e.extra.end());
        out.insert(out.end(), e.data.begin(), e.data.end());
        if (e.descriptor != Descriptor::None) {
            if (e.descriptor != Descriptor::Unsigned) {
                put32(out, 0x08074B50);
            }
            put32(out, e.crc);
            if (e.descriptor == Descriptor::SignedZip64) {
                put64(out, e.data.size());
                put64(out, e.uncompressed);
            } else {
                put32(out, static_cast<std::uint32_t>(e.data.size()));
                put32(out, static_cast<std::uint32_t>(e.uncompressed));
            }
        }
    }
    // Entries with `listed` false are skipped here, and the end-record counts default to the
    // listed number.
    const std::uint32_t directory_offset = static_cast<std::uint32_t>(out.size());
    std::uint16_t listed = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const RawEntry &e = entries[i];
        if (!e.listed) {
            continue;
        }
        ++listed;
        put32(out, 0x02014B50);
        // The central header adds a version-made-by field, and after the shared fields it writes
        // comment length, starting disk, internal and external attributes (all 0) and the local
        // header offset.
        put16(out, 20);
        put_header_fields(out, e, false);
        put16(out, 0);
        put16(out, 0);
        put16(out, 0);
        put32(out, 0);
        put32(out, offsets[i]);
        out.insert(out.end(), e.name.begin(), e.name.end());
    }
    const std::uint32_t directory_size = static_cast<std::uint32_t>(out.size()) - directory_offset;
    put32(out, 0x06054B50);
    put16(out, end.disk.value_or(0));
    put16(out, end.directory_disk.value_or(0));
    // Defaults to the overridden total when there is one, so only setting both fields differently
    // makes them disagree.
    put16(out, end.entries_on_disk.value_or(end.total_entries.value_or(listed)));
    put16(out, end.total_entries.value_or(listed));
    put32(out, end.directory_size.value_or(directory_size));
    put32(out, end.directory_offset.value_or(directory_offset));
    put16(out, end.comment_length.value_or(static_cast<std::uint16_t>(end.comment.size())));
    out.insert(out.end(), end.comment.begin(), end.comment.end());
    out.insert(out.end(), end.trailing.begin(), end.trailing.end());
    return out;
}

/// The two parts every DOCX must have, with small valid content.
inline std::vector<RawEntry> minimal_docx() {
    // Stored content types and a deflated document, so the smallest valid package already
    // exercises both methods.
    return {stored("[Content_Types].xml", "<Types/>"),
            deflated("word/document.xml", "<w:document>Hello</w:document>")};
}

} // namespace quorvello::zip::fixture
