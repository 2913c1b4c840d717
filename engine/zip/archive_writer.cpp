/*
 * Builds ZIP archives in memory from ArchiveEntries, each entry stored or raw-deflated, with no
 * Zip64 records. write_archive runs write_local for each entry, keeping a WrittenEntry for each,
 * then repeats those entries in the central directory and ends with the end record. Each 16-bit
 * and 32-bit field is range-checked, and any overflow fails with the same message. package_docx
 * fixes the method, a constant timestamp and an always-set UTF-8 flag, so its output depends only
 * on the entries; zip_bytes and zip_bytes_at stamp local time and flag only non-ASCII names.
 */
#include "engine/zip/archive_writer.h"

#include "engine/jobs/result.h"
#include "engine/text/utf8.h"
#include "engine/zip/byte_order.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <limits>
#include <memory>

namespace quorvello::zip {

namespace {

// Written as version needed to extract in every header tail and again as version made by in
// central records.
constexpr std::uint16_t kVersion = 20; // 2.0, host system 0
// Bit 11 of the general-purpose flags, marking the entry name as UTF-8.
constexpr std::uint16_t kUtf8NameFlag = 0x0800;
// Largest values the 32-bit and 16-bit fields hold; nothing larger can be written, since no Zip64
// records are produced.
constexpr std::uint64_t kMaxU32 = 0xFFFFFFFF;
constexpr std::size_t kMaxU16 = 0xFFFF;
constexpr int kDeflateLevel = 6;
constexpr DosTimestamp kDocxTimestamp{0, 33}; // 1980-01-01 00:00:00

constexpr std::string_view kTooLargeMessage = "This archive is too large for the ZIP format.";
constexpr std::string_view kBadNameMessage = "An archive entry name is not valid UTF-8.";
constexpr std::string_view kDateMessage =
    "ZIP archives cannot store dates before 1980 or after 2099.";

// Always flags every name; NonAsciiOnly leaves names made only of ASCII bytes unflagged.
enum class NameFlag { Always, NonAsciiOnly };

struct WriteOptions {
    ZipMethod method = ZipMethod::Stored;
    DosTimestamp stamp;
    NameFlag name_flag = NameFlag::Always;
};

/// What the central directory repeats about one written entry.
struct WrittenEntry {
    std::uint16_t flags = 0;
    std::uint32_t crc = 0;
    std::uint32_t compressed_size = 0;
    std::uint32_t uncompressed_size = 0;
    // Offset of this entry's local header from the archive start, which the central record points
    // back to.
    std::uint32_t offset = 0;
    // Points into the ArchiveEntries given to write_archive, which must outlive the central
    // directory pass.
    const std::string *name = nullptr;
};

std::unexpected<jobs::Error> fail(std::string_view message) {
    return std::unexpected(jobs::Error::failure(std::string(message)));
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t *>(text.data()), text.size()};
}

bool has_non_ascii(std::string_view name) {
    return std::ranges::any_of(name, [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// crc32_z(0, Z_NULL, 0) gives the starting CRC; crc32_z takes a size_t length, so any content size
// goes in one call.
std::uint32_t crc_of(std::span<const std::uint8_t> content) {
    return static_cast<std::uint32_t>(
        crc32_z(crc32_z(0L, Z_NULL, 0), content.data(), content.size()));
}

// Frees zlib's internal state before the stream itself, so every return after initialization
// cleans up.
struct DeflateEnd {
    void operator()(z_stream *stream) const {
        deflateEnd(stream);
        delete stream;
    }
};

/// Raw DEFLATE (no zlib header) at level 6, appended to `out`.
bool deflate_into(std::span<const std::uint8_t> content, std::vector<std::uint8_t> &out) {
    // Held by a plain unique_ptr until deflateInit2 succeeds, so deflateEnd is only reached for a
    // stream that was set up.
    auto owned = std::make_unique<z_stream>();
    // Negative window bits ask for raw DEFLATE with no zlib header or trailer, as ZIP stores data;
    // 8 is the memory level.
    if (deflateInit2(owned.get(), kDeflateLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
        return false;
    }
    std::unique_ptr<z_stream, DeflateEnd> stream(owned.release());
    std::array<std::uint8_t, 64 * 1024> chunk{};
    // avail_in is a uInt, so longer content is fed in pieces. Only the piece that takes all that
    // remains asks for Z_FINISH, so empty content finishes on the first pass with a piece of 0.
    constexpr std::size_t kPiece = std::numeric_limits<uInt>::max();
    int status = Z_OK;
    do {
        const std::size_t piece = std::min(content.size(), kPiece);
        stream->next_in = const_cast<Bytef *>(content.data());
        stream->avail_in = static_cast<uInt>(piece);
        const int flush = piece == content.size() ? Z_FINISH : Z_NO_FLUSH;
        // A full chunk may leave output pending, so deflate runs again until it leaves output
        // space unused.
        do {
            stream->next_out = chunk.data();
            stream->avail_out = static_cast<uInt>(chunk.size());
            status = deflate(stream.get(), flush);
            if (status == Z_STREAM_ERROR) {
                return false;
            }
            out.insert(out.end(), chunk.begin(),
                       chunk.begin() + (chunk.size() - stream->avail_out));
        } while (stream->avail_out == 0);
        content = content.subspan(piece);
    } while (status != Z_STREAM_END);
    return true;
}

// Fields that local and central headers share, in the same order; counting the 4-byte signature,
// 2+2+2+2+2 and the 4-byte CRC puts the compressed size at byte 18 of a local header.
void put_header_tail(std::vector<std::uint8_t> &out, const WrittenEntry &entry, ZipMethod method,
                     DosTimestamp stamp) {
    put_u16(out, kVersion);
    put_u16(out, entry.flags);
    put_u16(out, static_cast<std::uint16_t>(method));
    put_u16(out, stamp.time);
    put_u16(out, stamp.date);
    put_u32(out, entry.crc);
    put_u32(out, entry.compressed_size);
    put_u32(out, entry.uncompressed_size);
    // write_local has already rejected names longer than 0xFFFF bytes.
    put_u16(out, static_cast<std::uint16_t>(entry.name->size()));
    put_u16(out, 0); // extra field length
}

/// Writes one local header and its data; fails when a size or offset needs Zip64.
std::expected<WrittenEntry, jobs::Error> write_local(const ArchiveEntry &entry,
                                                     const WriteOptions &options,
                                                     std::vector<std::uint8_t> &out) {
    if (!text::is_valid_utf8(entry.name)) {
        return fail(kBadNameMessage);
    }
    // out.size() is this entry's header offset, which must fit the 32-bit offset field.
    if (entry.name.size() > kMaxU16 || entry.content.size() > kMaxU32 || out.size() > kMaxU32) {
        return fail(kTooLargeMessage);
    }
    WrittenEntry written;
    written.name = &entry.name;
    written.offset = static_cast<std::uint32_t>(out.size());
    written.crc = crc_of(entry.content);
    written.uncompressed_size = static_cast<std::uint32_t>(entry.content.size());
    const bool flagged = options.name_flag == NameFlag::Always || has_non_ascii(entry.name);
    written.flags = flagged ? kUtf8NameFlag : 0;

    const std::size_t header_at = out.size();
    put_u32(out, kLocalHeaderSignature);
    // The header goes out with compressed size 0, the WrittenEntry default, because the deflated
    // size is known only after the data.
    put_header_tail(out, written, options.method, options.stamp);
    out.insert(out.end(), entry.name.begin(), entry.name.end());
    const std::size_t data_at = out.size();
    if (options.method == ZipMethod::Stored) {
        out.insert(out.end(), entry.content.begin(), entry.content.end());
    } else if (!deflate_into(entry.content, out)) {
        return fail(kTooLargeMessage);
    }
    const std::uint64_t compressed = out.size() - data_at;
    if (compressed > kMaxU32) {
        return fail(kTooLargeMessage);
    }
    written.compressed_size = static_cast<std::uint32_t>(compressed);
    // The compressed size is known only now: patch it into the header (offset 18).
    for (int i = 0; i < 4; ++i) {
        out[header_at + 18 + static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>((written.compressed_size >> (8 * i)) & 0xFF);
    }
    return written;
}

// Adds version made by before the shared tail, then the comment length, disk, attributes and the
// local header offset; method and stamp come from the options, so they are the same for every
// entry.
void write_central(const WrittenEntry &entry, const WriteOptions &options,
                   std::vector<std::uint8_t> &out) {
    put_u32(out, kCentralHeaderSignature);
    put_u16(out, kVersion); // version made by
    put_header_tail(out, entry, options.method, options.stamp);
    put_u16(out, 0); // comment length
    put_u16(out, 0); // disk number
    put_u16(out, 0); // internal attributes
    put_u32(out, 0); // external attributes
    put_u32(out, entry.offset);
    out.insert(out.end(), entry.name->begin(), entry.name->end());
}

std::expected<std::vector<std::uint8_t>, jobs::Error> write_archive(const ArchiveEntries &entries,
                                                                    const WriteOptions &options) {
    // The end record's entry counts are 16-bit.
    if (entries.size() > kMaxU16) {
        return fail(kTooLargeMessage);
    }
    // A size estimate: 22 bytes for the end record and, per entry, 30 + 46 bytes of fixed local
    // and central header, the name twice and the content; deflated output reserves a third of it.
    std::size_t expected_size = 22;
    for (const ArchiveEntry &entry : entries.entries()) {
        expected_size += 76 + 2 * entry.name.size() + entry.content.size();
    }
    std::vector<std::uint8_t> out;
    out.reserve(options.method == ZipMethod::Stored ? expected_size : expected_size / 3);
    std::vector<WrittenEntry> written;
    written.reserve(entries.size());
    for (const ArchiveEntry &entry : entries.entries()) {
        auto local = TRY(write_local(entry, options, out));
        written.push_back(local);
    }
    const std::uint64_t directory_offset = out.size();
    for (const WrittenEntry &entry : written) {
        write_central(entry, options, out);
    }
    const std::uint64_t directory_size = out.size() - directory_offset;
    // Checked after writing, since the directory's offset and size are known only then.
    if (directory_offset > kMaxU32 || directory_size > kMaxU32) {
        return fail(kTooLargeMessage);
    }
    put_u32(out, kEndRecordSignature);
    put_u16(out, 0); // this disk
    put_u16(out, 0); // disk where the central directory starts
    // Entries on this disk and in total are equal, since only one disk is written.
    put_u16(out, static_cast<std::uint16_t>(written.size()));
    put_u16(out, static_cast<std::uint16_t>(written.size()));
    put_u32(out, static_cast<std::uint32_t>(directory_size));
    put_u32(out, static_cast<std::uint32_t>(directory_offset));
    put_u16(out, 0); // comment length
    return out;
}

} // namespace

void ArchiveEntries::set_text(std::string name, std::string_view text) {
    const auto bytes = bytes_of(text);
    set_bytes(std::move(name), std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

void ArchiveEntries::set_bytes(std::string name, std::span<const std::uint8_t> bytes) {
    set_bytes(std::move(name), std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

// The index maps each name to its position in m_entries. A repeated name keeps its first position
// and only its content is replaced, so archive order is the order in which names first appeared;
// name is moved only after try_emplace has copied it.
void ArchiveEntries::set_bytes(std::string name, std::vector<std::uint8_t> bytes) {
    const auto [existing, inserted] = m_index.try_emplace(name, m_entries.size());
    if (!inserted) {
        m_entries[existing->second].content = std::move(bytes);
        return;
    }
    m_entries.push_back(ArchiveEntry{std::move(name), std::move(bytes)});
}

// Time is hour<<11 | minute<<5 | second/2, so odd seconds round down: 13:45:31 gives 26624 + 1440
// + 15 = 28079. The date field stores years past 1980 shifted by 9; tm_mon counts from 0, hence
// the +1.
std::expected<DosTimestamp, jobs::Error> dos_timestamp(const std::tm &local_time) {
    const int year = local_time.tm_year + 1900;
    if (year < 1980 || year > 2099) {
        return fail(kDateMessage);
    }
    DosTimestamp stamp;
    stamp.time = static_cast<std::uint16_t>((local_time.tm_hour << 11) | (local_time.tm_min << 5) |
                                            (local_time.tm_sec / 2));
    stamp.date = static_cast<std::uint16_t>(((year - 1980) << 9) | ((local_time.tm_mon + 1) << 5) |
                                            local_time.tm_mday);
    return stamp;
}

// A constant stamp and name flag make equal entries give identical bytes.
std::expected<std::vector<std::uint8_t>, jobs::Error> package_docx(const ArchiveEntries &entries) {
    return write_archive(entries,
                         WriteOptions{ZipMethod::Stored, kDocxTimestamp, NameFlag::Always});
}

std::expected<std::vector<std::uint8_t>, jobs::Error>
zip_bytes_at(const ArchiveEntries &entries, ZipMethod method, const std::tm &local_time) {
    const auto stamp = TRY(dos_timestamp(local_time));
    return write_archive(entries, WriteOptions{method, stamp, NameFlag::NonAsciiOnly});
}

std::expected<std::vector<std::uint8_t>, jobs::Error> zip_bytes(const ArchiveEntries &entries,
                                                                ZipMethod method) {
    // A localtime_r failure is reported with the date message.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) {
        return fail(kDateMessage);
    }
    return zip_bytes_at(entries, method, local);
}

} // namespace quorvello::zip
