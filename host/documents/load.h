#pragma once

#include "host/documents/session.h"

#include <expected>
#include <string>

namespace quorvello::documents {

/// Reads a document's bytes: a regular file only (directories, FIFOs, devices and symbolic
/// links get "Choose a regular text file."; nothing can block on a FIFO), at most 10 MiB,
/// strictly valid UTF-8 (the error names the byte offset). A BOM is kept. `path` is used as
/// given; operating-system failures give the system's text as a sentence.
std::expected<std::string, std::string> read_document_bytes(const std::filesystem::path &path);

/// Loads a file as the new session: canonical path, text and disk bytes equal to the bytes read.
std::expected<Session, std::string> load_document(const std::filesystem::path &path);

} // namespace quorvello::documents
