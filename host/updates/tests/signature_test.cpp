/*
 * Checks verify_update_file and the minisign parsers against signatures made by the real minisign
 * tool. The fixture writes a 100000-byte package with a fixed byte pattern; tests sign it and
 * verify it across key encodings, the legacy form and many altered inputs. Acceptance is expected
 * only for an untouched file, signature and key whose trusted comment names version 0.6.0.
 */
#include "host/updates/minisign.h"
#include "host/updates/tests/minisign_tool.h"
#include "host/updates/updater.h"

#include "engine/text/base64.h"

#include <gtest/gtest.h>

namespace quorvello::host::updates {
namespace {

using platform::testing::TempFolder;
using testing::MinisignTool;

// Every verification here expects the trusted comment to name this version.
const ReleaseVersion kVersion{0, 6, 0};

class SignatureTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string bytes;
        for (int i = 0; i < 100000; ++i) {
            // A deterministic, non-uniform pattern: i = 40 gives 280 % 251 = 29.
            bytes += static_cast<char>(i * 7 % 251);
        }
        m_package = m_folder.write("quorvello_0.6.0_amd64.deb", bytes);
    }
    MinisignTool m_tool;
    TempFolder m_folder;
    std::filesystem::path m_package;
};

TEST_F(SignatureTest, AGoodSignatureFromTheRealToolVerifiesInEveryKeyForm) {
    const std::string signature = m_tool.sign(m_package, "version:0.6.0 file:q.deb");
    // Three key forms must all be accepted: the Base64 setting, the whole public-key file, and the
    // file without its first, untrusted comment line.
    const std::string key_forms[] = {
        m_tool.public_key_setting(),
        m_tool.public_key_file(),
        m_tool.public_key_file().substr(m_tool.public_key_file().find('\n') + 1),
    };
    for (const auto &key : key_forms) {
        EXPECT_TRUE(verify_update_file(m_package, signature, key, kVersion).has_value()) << key;
    }
    // The manifest may carry the signature file in Base64 too.
    EXPECT_TRUE(verify_update_file(m_package, text::encode_base64(signature),
                                   m_tool.public_key_setting(), kVersion)
                    .has_value());
    // The shipped default key is checked for the same length in MinisignKey.RefusesWhatIsNotAKey.
    EXPECT_EQ(m_tool.public_key_setting().size(), 152u);
}

TEST_F(SignatureTest, TheLegacyWholeFileFormVerifiesToo) {
    const std::string signature = m_tool.sign(m_package, "version:0.6.0", true);
    // The -l flag makes minisign sign the whole file rather than its hash, which the parser must
    // report as SignedMessage::Whole.
    ASSERT_EQ(parse_minisign_signature(signature)->message, SignedMessage::Whole);
    EXPECT_TRUE(verify_update_file(m_package, signature, m_tool.public_key_setting(), kVersion)
                    .has_value());
}

TEST_F(SignatureTest, EveryTamperingFails) {
    const std::string good = m_tool.sign(m_package, "version:0.6.0");
    const std::string key = m_tool.public_key_setting();

    // A changed byte in the file.
    TempFolder other;
    std::string changed = platform::testing::read_bytes(m_package);
    // Flipping the lowest bit of one byte in a copy must be enough to break the signature.
    changed[5000] = static_cast<char>(changed[5000] ^ 1);
    const auto changed_file = other.write("changed.deb", changed);
    EXPECT_FALSE(verify_update_file(changed_file, good, key, kVersion).has_value());
    // A different key.
    MinisignTool stranger;
    EXPECT_FALSE(
        verify_update_file(m_package, good, stranger.public_key_setting(), kVersion).has_value());
    // Signed by the different key, checked with ours.
    EXPECT_FALSE(
        verify_update_file(m_package, stranger.sign(m_package, "version:0.6.0"), key, kVersion)
            .has_value());
    // A trusted comment naming another version, or none.
    EXPECT_FALSE(
        verify_update_file(m_package, m_tool.sign(m_package, "version:0.5.9"), key, kVersion)
            .has_value());
    // A trusted comment without any version word is refused, just like one naming another version.
    EXPECT_FALSE(verify_update_file(m_package, m_tool.sign(m_package, "timestamp:1 file:q.deb"),
                                    key, kVersion)
                     .has_value());
    // A trusted comment changed after signing (the global signature no longer matches).
    std::string swapped = m_tool.sign(m_package, "version:0.5.9");
    // The replacement has the same 13 characters, so only the meaning changes, yet the global
    // signature over the signature and trusted comment no longer matches.
    swapped.replace(swapped.find("version:0.5.9"), 13, "version:0.6.0");
    EXPECT_FALSE(verify_update_file(m_package, swapped, key, kVersion).has_value());
    // A truncated signature, and no signature at all.
    for (std::size_t cut : {good.size() - 10, good.size() / 2, std::size_t(20)}) {
        EXPECT_FALSE(verify_update_file(m_package, good.substr(0, cut), key, kVersion).has_value())
            << cut;
    }
    EXPECT_FALSE(verify_update_file(m_package, "", key, kVersion).has_value());
    // The real tool agrees with the good one and refuses the changed file.
    const auto signature_file = m_folder.write("good.minisig", good);
    // The same signature file is handed to minisign -V as a cross-check that the tool and
    // verify_update_file agree.
    EXPECT_TRUE(m_tool.tool_verifies(m_package, signature_file));
    EXPECT_FALSE(m_tool.tool_verifies(changed_file, signature_file));
}

// signed_version must return an empty string when the word is missing, repeated, or part of a
// longer word like myversion; words may be separated by tabs.
TEST(SignedVersion, ReadsExactlyOneVersionWord) {
    const std::pair<const char *, const char *> cases[] = {
        {"version:0.6.0", "0.6.0"}, {"timestamp:17\tfile:q.deb\tversion:1.2.3", "1.2.3"},
        {"file:q.deb", ""},         {"version:0.6.0 version:0.7.0", ""},
        {"myversion:0.6.0", ""},
    };
    for (const auto &[comment, version] : cases) {
        EXPECT_EQ(signed_version(comment), version) << comment;
    }
}

TEST(MinisignKey, RefusesWhatIsNotAKey) {
    for (const char *text : {"", "not a key", "untrusted comment: x\n", "RWQ="}) {
        EXPECT_FALSE(parse_minisign_key(text).has_value()) << text;
    }
    // The shipped default key must parse and match the 152-character length of a freshly generated
    // key setting.
    EXPECT_TRUE(parse_minisign_key(default_update_settings().pubkey).has_value());
    EXPECT_EQ(default_update_settings().pubkey.size(), 152u);
}

} // namespace
} // namespace quorvello::host::updates
