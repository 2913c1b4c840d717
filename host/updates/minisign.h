#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace quorvello::host::updates {

/// A minisign public key: its eight-byte key id and its Ed25519 key.
struct MinisignKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> public_key{};
};

/// How the signature covers the file.
enum class SignedMessage {
    /// "ED": the signature covers the BLAKE2b-512 digest of the file (minisign's default).
    Prehashed,
    /// "Ed": the legacy form, the signature covers the file itself.
    Whole,
};

/// A parsed minisign signature file (untrusted comment, signature, trusted comment, global
/// signature).
struct MinisignSignature {
    SignedMessage message = SignedMessage::Prehashed;
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 64> signature{};
    /// The text after "trusted comment: ", covered by the global signature.
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature{};
};

/// The key in `text`: the public-key file itself (comment line and key line), that file in
/// Base64 (the 152-letter form of the update settings), or the key line alone. One sentence
/// when it is none of these.
[[nodiscard]] std::expected<MinisignKey, std::string> parse_minisign_key(std::string_view text);

/// The signature in `text`: the signature file itself, or that file in Base64. One sentence
/// when it is not a complete, well-formed signature.
[[nodiscard]] std::expected<MinisignSignature, std::string>
parse_minisign_signature(std::string_view text);

/// Checks a signature over data that is fed piece by piece: the prehashed form is digested as
/// it arrives; the legacy form keeps the data, as Ed25519 needs the whole message at once.
class SignatureCheck {
public:
    SignatureCheck(MinisignKey key, MinisignSignature signature);
    ~SignatureCheck();
    SignatureCheck(const SignatureCheck &) = delete;
    SignatureCheck &operator=(const SignatureCheck &) = delete;

    void update(std::string_view bytes);
    /// Whether the key made the signature over everything fed, and the trusted comment.
    /// One sentence when it did not.
    [[nodiscard]] std::expected<void, std::string> finish();

private:
    MinisignKey m_key;
    MinisignSignature m_signature;
    void *m_digest = nullptr; // EVP_MD_CTX for the prehashed form
    std::string m_whole;
    bool m_failed = false;
};

/// The version the trusted comment names as one of its words "version:X.Y.Z" (words are
/// separated by spaces or tabs); empty when it names none or more than one.
[[nodiscard]] std::string signed_version(std::string_view trusted_comment);

} // namespace quorvello::host::updates
