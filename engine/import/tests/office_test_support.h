#pragma once

#include "engine/import/office_import.h"
#include "engine/zip/archive_writer.h"
#include "engine/zip/package_reader.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace quorvello::imports::testing {

/// Packs `parts` into a real ZIP file, reads it back through the guarded Office reader and
/// converts it, so each case runs the whole import path.
inline std::expected<std::string, jobs::Error>
import_parts(const std::map<std::string, std::string> &parts, zip::OfficeKind kind) {
    zip::ArchiveEntries entries;
    entries.set_text("[Content_Types].xml", "<Types/>");
    for (const auto &[name, text] : parts) {
        entries.set_text(name, text);
    }
    const auto bytes = zip::zip_bytes(entries, zip::ZipMethod::Deflate);
    if (!bytes) {
        return std::unexpected(bytes.error());
    }
    auto read = zip::office_parts(*bytes, kind);
    if (!read) {
        return std::unexpected(read.error());
    }
    return office_steps(*read, kind);
}

} // namespace quorvello::imports::testing
