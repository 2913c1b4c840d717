/*
 * Builds the JSON reply the page gets for a loaded or saved document, with the name and id derived
 * from its path. document_id hashes the path's UTF-8 text with SHA-256 through OpenSSL's EVP
 * interface and hex-encodes the digest. opened_document shows the text with CR LF folded to LF,
 * but computes "dirty" from the raw text against the disk bytes.
 */
#include "host/documents/opened_document.h"

#include "engine/text/hex.h"
#include "engine/text/utf8.h"
#include "host/documents/line_endings.h"
#include "host/documents/messages.h"

#include <openssl/evp.h>

#include <array>

namespace quorvello::documents {

std::string document_id(const std::filesystem::path &path) {
    const std::string utf8_path = text::to_utf8_lossy(path.native());
    // Sized for the largest digest; EVP_Digest sets length to 32 for SHA-256, which to_hex turns
    // into 64 digits.
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    // SHA-256 of a short string only fails if OpenSSL itself is broken; an empty id then
    // still never matches a real document's remembered state.
    if (EVP_Digest(utf8_path.data(), utf8_path.size(), digest.data(), &length, EVP_sha256(),
                   nullptr) != 1) {
        return {};
    }
    return text::to_hex(std::string_view(reinterpret_cast<const char *>(digest.data()), length));
}

std::string document_name(const std::optional<std::filesystem::path> &path) {
    if (!path || path->filename().empty()) {
        return kUntitledName;
    }
    return text::to_utf8_lossy(path->filename().native());
}

nlohmann::json opened_document(const Session &session) {
    nlohmann::json reply = nlohmann::json::object();
    reply["name"] = document_name(session.path);
    reply["text"] = crlf_to_lf(session.text);
    // Compared before folding, so text that differs from the disk bytes only in its line endings
    // still counts as dirty.
    reply["dirty"] = session.text != session.disk_bytes;
    reply["document_id"] = session.path ? nlohmann::json(document_id(*session.path)) : nullptr;
    return reply;
}

} // namespace quorvello::documents
