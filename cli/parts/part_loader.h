#pragma once

#include "cli/parts/part_tables.h"

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvello::parts {

/// The folders the parts of the program at `program` (an absolute path) are looked for in, in
/// order: the program's own folder (a build tree, where they are built beside the programs),
/// then `lib/quorvello/parts` of its prefix ("/usr/bin/quorvello" → "/usr/lib/quorvello/parts").
/// Empty
/// when `program` names no folder.
[[nodiscard]] std::vector<std::string> part_folders(std::string_view program);

/// part_folders() of the running executable (/proc/self/exe, links resolved); empty when its
/// path cannot be read.
[[nodiscard]] std::vector<std::string> installed_part_folders();

/// The one sentence that says `part` could not be used: "<ability> is not available: <path>
/// is missing or cannot be loaded." (`path` empty: "<ability> is not available: the part <file>
/// cannot be located.").
[[nodiscard]] std::string missing_part_message(const PartName &part, std::string_view path);

/// Loads `part` from the first of `folders` that holds its file (RTLD_NOW, RTLD_LOCAL and never
/// unloaded, so its code stays valid for the life of the process) and answers the address of
/// its table once the table's stamp matches this build (kPartTableVersion, kPartBuild). Fails
/// with missing_part_message() when no folder holds the file, the file does not load, has no
/// table or carries another stamp. Loading a part twice answers the same table.
[[nodiscard]] std::expected<const PartStamp *, std::string>
load_part(const PartName &part, std::span<const std::string> folders);

/// load_part() of the PDF reader part from installed_part_folders(), done once per process:
/// every later call, from any thread, answers the first answer.
[[nodiscard]] std::expected<const PdfReaderPartTable *, std::string> installed_pdf_reader_part();
/// The same for the PDF writer part.
[[nodiscard]] std::expected<const PdfWriterPartTable *, std::string> installed_pdf_writer_part();
/// The same for the math part.
[[nodiscard]] std::expected<const MathPartTable *, std::string> installed_math_part();
/// The same for the publisher part.
[[nodiscard]] std::expected<const PublisherPartTable *, std::string> installed_publisher_part();

} // namespace quorvello::parts
