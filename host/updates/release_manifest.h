#pragma once

#include "host/updates/release_version.h"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace quorvello::host::updates {

/// What a release manifest announces for this platform.
struct Release {
    ReleaseVersion version;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    /// The HTTPS download address of the package.
    std::string url;
    /// The minisign signature of the package (the signature file, as text or in Base64).
    std::string signature;
};

/// The release that the manifest JSON `text` announces for `platform`. One sentence when the
/// text is not a JSON object, its version is not a valid version, it has no entry for the
/// platform, or the entry has no HTTPS address or no signature.
[[nodiscard]] std::expected<Release, std::string> parse_release_manifest(std::string_view text,
                                                                         std::string_view platform);

} // namespace quorvello::host::updates
