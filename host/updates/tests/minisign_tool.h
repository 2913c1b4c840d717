#pragma once

#include "platform/tests/temp_folder.h"

#include <filesystem>
#include <string>

namespace quorvello::host::updates::testing {

/// A minisign key pair made by the real minisign tool in a fresh folder, and signing with it.
class MinisignTool {
public:
    MinisignTool();
    /// The public-key file's text.
    [[nodiscard]] std::string public_key_file() const;
    /// The public-key file in Base64, as the update settings carry it.
    [[nodiscard]] std::string public_key_setting() const;
    /// The signature file's text for `file`, with `trusted_comment`; the legacy "Ed" form when
    /// asked.
    [[nodiscard]] std::string sign(const std::filesystem::path &file,
                                   const std::string &trusted_comment, bool legacy = false) const;
    /// Whether `minisign -V` accepts `signature` for `file` with this key (quietly).
    [[nodiscard]] bool tool_verifies(const std::filesystem::path &file,
                                     const std::filesystem::path &signature) const;
    [[nodiscard]] const std::filesystem::path &folder() const { return m_folder.path(); }

private:
    platform::testing::TempFolder m_folder;
};

} // namespace quorvello::host::updates::testing
