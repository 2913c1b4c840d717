#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvello::host::updates {

/// A release version: three decimal numbers joined by dots ("0.5.0").
struct ReleaseVersion {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t patch = 0;

    /// Versions compare number by number.
    friend auto operator<=>(const ReleaseVersion &, const ReleaseVersion &) = default;
    [[nodiscard]] std::string text() const;
};

/// The version `text` names, or nothing unless it is exactly three decimal numbers without
/// leading zeros (a lone "0" is fine), each at most six digits, joined by dots.
[[nodiscard]] std::optional<ReleaseVersion> parse_release_version(std::string_view text);

/// The version of this build (platform/identity.h).
[[nodiscard]] ReleaseVersion running_version();

} // namespace quorvello::host::updates
