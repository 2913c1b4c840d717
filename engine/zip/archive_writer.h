#pragma once

#include "engine/jobs/error.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quorvello::zip {

/// One archive entry: its name (UTF-8) and its content bytes.
struct ArchiveEntry {
    std::string name;
    std::vector<std::uint8_t> content;
};

/// The entries of an archive in the order they are written, keyed by name: setting a name
/// that is already present replaces its content and keeps its place, like an ordered map.
class ArchiveEntries {
public:
    /// Sets text content (written as its UTF-8 bytes).
    void set_text(std::string name, std::string_view text);
    /// Sets binary content.
    void set_bytes(std::string name, std::span<const std::uint8_t> bytes);
    void set_bytes(std::string name, std::vector<std::uint8_t> bytes);

    [[nodiscard]] const std::vector<ArchiveEntry> &entries() const { return m_entries; }
    [[nodiscard]] std::size_t size() const { return m_entries.size(); }
    [[nodiscard]] bool empty() const { return m_entries.empty(); }

private:
    std::vector<ArchiveEntry> m_entries;
    std::unordered_map<std::string, std::size_t> m_index;
};

/// The compression of a `zip_bytes` archive.
enum class ZipMethod : std::uint16_t { Stored = 0, Deflate = 8 };

/// A modification time in MS-DOS form.
struct DosTimestamp {
    std::uint16_t time = 0;
    std::uint16_t date = 0;
};

/// MS-DOS form of a local calendar time (seconds halved); years before 1980 or after 2099
/// are refused.
[[nodiscard]] std::expected<DosTimestamp, jobs::Error> dos_timestamp(const std::tm &local_time);

/// The DOCX package writer: stored entries, fixed date 1980-01-01 00:00, UTF-8 name flag on
/// every entry, no extra fields, comments, data descriptors or Zip64 records. Fails only
/// when the archive cannot be expressed without Zip64 (names over 65,535 bytes, over 65,535
/// entries, or 4 GiB of content).
[[nodiscard]] std::expected<std::vector<std::uint8_t>, jobs::Error>
package_docx(const ArchiveEntries &entries);

/// The same layout with the given method (DEFLATE at level 6) and the current local time;
/// the UTF-8 flag is set only for names with a non-ASCII character.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, jobs::Error>
zip_bytes(const ArchiveEntries &entries, ZipMethod method);

/// zip_bytes with a given modification time instead of the clock.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, jobs::Error>
zip_bytes_at(const ArchiveEntries &entries, ZipMethod method, const std::tm &local_time);

} // namespace quorvello::zip
