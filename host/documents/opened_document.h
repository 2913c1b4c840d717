#pragma once

#include "host/documents/session.h"

#include <nlohmann/json.hpp>

namespace quorvello::documents {

/// 64 lower-case hexadecimal digits: the SHA-256 of the path's text as UTF-8, with bytes that
/// are not valid UTF-8 replaced by U+FFFD. The same canonical path always gives the same id.
std::string document_id(const std::filesystem::path &path);

/// The path's last component as UTF-8 text, or "Untitled.md" without a path or a last component.
std::string document_name(const std::optional<std::filesystem::path> &path);

/// The reply for every command that loads or saves the document: exactly the keys
/// "name", "text" (CR LF shown as LF), "dirty" (text differs from disk bytes) and
/// "document_id" (null for an untitled draft).
nlohmann::json opened_document(const Session &session);

} // namespace quorvello::documents
