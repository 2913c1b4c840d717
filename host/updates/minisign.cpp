/*
 * Reads minisign public keys and signature files, and verifies data against them with OpenSSL's
 * Ed25519. Both parsers first unwrap text that is Base64 of the whole file, split it into lines,
 * and decode the Base64 lines into fixed-size byte arrays. SignatureCheck takes the data in pieces
 * through update, digesting it with BLAKE2b-512 or keeping it whole, depending on the signature's
 * form. finish then checks the key id, then the signature over the data, then the global signature
 * over the signature bytes followed by the trusted comment.
 */
#include "host/updates/minisign.h"

#include "engine/text/base64.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace quorvello::host::updates {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";
// Signature and key lines are far shorter; anything longer is not a minisign file.
constexpr std::size_t kMaxLine = 4096;

/// The lines of `text` without their line ends ("\n" or "\r\n"); a last empty line is dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        // A missing '\n' gives npos, clamped to the size, so the last line is taken whole; e.g.
        // "a\r\nb" gives "a" and "b".
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        // end + 1 skips the '\n'; since the loop stops on empty text, one final line end adds no
        // empty line.
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return lines;
}

std::optional<std::string> decode(std::string_view line) {
    // Overlong lines are refused before any decoding work.
    if (line.size() > kMaxLine) {
        return std::nullopt;
    }
    return text::decode_base64(line, text::Base64Ending::Padded);
}

/// A minisign file may arrive Base64-encoded as a whole (as the settings and manifests carry
/// it): such text has no line breaks and decodes to text that starts with the comment.
std::string_view unwrap(std::string_view text, std::string &storage) {
    std::string_view trimmed = text;
    while (!trimmed.empty() && (trimmed.back() == '\n' || trimmed.back() == '\r')) {
        trimmed.remove_suffix(1);
    }
    // Only a single line that is not already the plain file is tried as Base64. The result is kept
    // only when it starts with the untrusted comment; otherwise the text goes on unchanged.
    if (trimmed.find('\n') == std::string_view::npos && !trimmed.starts_with(kUntrusted)) {
        if (auto decoded = text::decode_base64(trimmed, text::Base64Ending::Padded);
            decoded && decoded->starts_with(kUntrusted)) {
            // The decoded file lives in the caller's storage, which must outlive the returned
            // view.
            storage = std::move(*decoded);
            return storage;
        }
    }
    return text;
}

// Copies exactly N bytes; each caller passes a substr of that length, which the size checks before
// it guarantee.
template <std::size_t N> void copy_bytes(std::array<std::uint8_t, N> &out, std::string_view in) {
    std::memcpy(out.data(), in.data(), N);
}

struct KeyDeleter {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct DigestDeleter {
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};

/// Ed25519 verification of `message` against `signature` with `key`.
bool ed25519_verify(const MinisignKey &key, const std::array<std::uint8_t, 64> &signature,
                    std::string_view message) {
    std::unique_ptr<EVP_PKEY, KeyDeleter> public_key(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, key.public_key.data(), key.public_key.size()));
    std::unique_ptr<EVP_MD_CTX, DigestDeleter> context(EVP_MD_CTX_new());
    if (!public_key || !context ||
        EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, public_key.get()) != 1) {
        return false;
    }
    return EVP_DigestVerify(context.get(), signature.data(), signature.size(),
                            reinterpret_cast<const unsigned char *>(message.data()),
                            message.size()) == 1;
}

} // namespace

std::expected<MinisignKey, std::string> parse_minisign_key(std::string_view text) {
    std::string storage;
    const auto lines = lines_of(unwrap(text, storage));
    std::string_view key_line;
    // One line is the key line alone; two lines need the untrusted comment first. Any other count
    // is refused.
    if (lines.size() == 1) {
        key_line = lines[0];
    } else if (lines.size() == 2 && lines[0].starts_with(kUntrusted)) {
        key_line = lines[1];
    } else {
        return std::unexpected(std::string("The update signing key is not a minisign public key."));
    }
    const auto bytes = decode(key_line);
    // 42 bytes: the letters "Ed", 8 bytes of key id at offset 2, and 32 bytes of public key at
    // offset 10.
    if (!bytes || bytes->size() != 42 || !bytes->starts_with("Ed")) {
        return std::unexpected(std::string("The update signing key is not a minisign public key."));
    }
    MinisignKey key;
    copy_bytes(key.key_id, std::string_view(*bytes).substr(2, 8));
    copy_bytes(key.public_key, std::string_view(*bytes).substr(10, 32));
    return key;
}

std::expected<MinisignSignature, std::string> parse_minisign_signature(std::string_view text) {
    const auto malformed = [] {
        return std::unexpected(std::string("The update signature is not a minisign signature."));
    };
    std::string storage;
    const auto lines = lines_of(unwrap(text, storage));
    // Exactly four lines in order: untrusted comment, signature, trusted comment, global
    // signature.
    if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) {
        return malformed();
    }
    const auto signature = decode(lines[1]);
    const auto global = decode(lines[3]);
    // 74 bytes = 2 algorithm letters + 8 of key id + 64 of signature; the global signature line is
    // the 64 bytes alone.
    if (!signature || signature->size() != 74 || !global || global->size() != 64) {
        return malformed();
    }
    MinisignSignature parsed;
    const std::string_view algorithm = std::string_view(*signature).substr(0, 2);
    // The comparison is case-sensitive, so only these two exact prefixes are accepted.
    if (algorithm == "ED") {
        parsed.message = SignedMessage::Prehashed;
    } else if (algorithm == "Ed") {
        parsed.message = SignedMessage::Whole;
    } else {
        return malformed();
    }
    copy_bytes(parsed.key_id, std::string_view(*signature).substr(2, 8));
    copy_bytes(parsed.signature, std::string_view(*signature).substr(10, 64));
    // The starts_with check above guarantees the line is at least as long as the prefix.
    parsed.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
    copy_bytes(parsed.global_signature, *global);
    return parsed;
}

SignatureCheck::SignatureCheck(MinisignKey key, MinisignSignature signature)
    : m_key(key), m_signature(std::move(signature)) {
    // Only the prehashed form opens a digest context; m_failed records a failed start, so later
    // steps refuse to hash.
    if (m_signature.message == SignedMessage::Prehashed) {
        EVP_MD_CTX *context = EVP_MD_CTX_new();
        m_digest = context;
        m_failed = context == nullptr || EVP_DigestInit_ex(context, EVP_blake2b512(), nullptr) != 1;
    }
}

SignatureCheck::~SignatureCheck() {
    // EVP_MD_CTX_free accepts the null pointer left by the legacy form.
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX *>(m_digest));
}

void SignatureCheck::update(std::string_view bytes) {
    // After a failure, later data is ignored; finish reports the failure.
    if (m_failed) {
        return;
    }
    if (m_signature.message == SignedMessage::Prehashed) {
        m_failed =
            EVP_DigestUpdate(static_cast<EVP_MD_CTX *>(m_digest), bytes.data(), bytes.size()) != 1;
    } else {
        m_whole.append(bytes);
    }
}

std::expected<void, std::string> SignatureCheck::finish() {
    // The key id is checked first, so a file signed with another key gets that sentence rather
    // than a signature mismatch.
    if (m_signature.key_id != m_key.key_id) {
        return std::unexpected(std::string("The update was signed with another key."));
    }
    std::string message;
    if (m_signature.message == SignedMessage::Prehashed) {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (m_failed ||
            EVP_DigestFinal_ex(static_cast<EVP_MD_CTX *>(m_digest), digest, &length) != 1) {
            return std::unexpected(std::string("The update's digest could not be computed."));
        }
        message.assign(reinterpret_cast<const char *>(digest), length);
    } else {
        // Moving out leaves m_whole empty, so the fed data serves this one finish call.
        message = std::move(m_whole);
    }
    if (!ed25519_verify(m_key, m_signature.signature, message)) {
        return std::unexpected(std::string("The update's signature does not match its file."));
    }
    // The global signature covers the 64 signature bytes followed by the trusted comment, binding
    // the comment to this file's signature.
    std::string global(reinterpret_cast<const char *>(m_signature.signature.data()),
                       m_signature.signature.size());
    global += m_signature.trusted_comment;
    if (!ed25519_verify(m_key, m_signature.global_signature, global)) {
        return std::unexpected(std::string("The update's trusted comment is not signed."));
    }
    return {};
}

// E.g. "file:x version:1.2.3" gives "1.2.3"; "version:1 version:2" gives empty, and a bare
// "version:" counts as one and yields empty.
std::string signed_version(std::string_view trusted_comment) {
    constexpr std::string_view kPrefix = "version:";
    std::string found;
    int count = 0;
    while (!trusted_comment.empty()) {
        const std::size_t end =
            std::min(trusted_comment.find_first_of(" \t"), trusted_comment.size());
        const std::string_view word = trusted_comment.substr(0, end);
        if (word.starts_with(kPrefix)) {
            found = std::string(word.substr(kPrefix.size()));
            ++count;
        }
        // Consecutive separators produce empty words, which match nothing and are skipped.
        trusted_comment.remove_prefix(std::min(end + 1, trusted_comment.size()));
    }
    return count == 1 ? found : std::string();
}

} // namespace quorvello::host::updates
