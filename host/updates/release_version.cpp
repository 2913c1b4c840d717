/*
 * Parses and prints three-part release versions and reports the build's own version from platform
 * constants. parse_release_version walks the text one dot-separated field at a time and hands each
 * field to parse_number, which enforces the digit rules; any failure makes the whole text invalid.
 */
#include "host/updates/release_version.h"

#include "platform/identity.h"

#include <array>

namespace quorvello::host::updates {
namespace {

constexpr std::size_t kMaxDigits = 6;

/// One number of a version: digits only, no leading zero, at most six digits.
std::optional<std::uint32_t> parse_number(std::string_view digits) {
    // Six digits cap a field at 999999, so the uint32_t accumulation below cannot overflow; the
    // leading-zero test still lets a lone "0" through.
    if (digits.empty() || digits.size() > kMaxDigits || (digits.size() > 1 && digits[0] == '0')) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return value;
}

} // namespace

std::string ReleaseVersion::text() const {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

std::optional<ReleaseVersion> parse_release_version(std::string_view text) {
    std::array<std::uint32_t, 3> numbers{};
    for (std::size_t index = 0; index < numbers.size(); ++index) {
        const bool last = index + 1 == numbers.size();
        const std::size_t dot = text.find('.');
        if (last != (dot == std::string_view::npos)) {
            return std::nullopt;
        }
        const auto number = parse_number(text.substr(0, dot));
        if (!number) {
            return std::nullopt;
        }
        numbers[index] = *number;
        text = last ? std::string_view() : text.substr(dot + 1);
    }
    return ReleaseVersion{numbers[0], numbers[1], numbers[2]};
}

ReleaseVersion running_version() {
    return {platform::kVersionMajor, platform::kVersionMinor, platform::kVersionPatch};
}

} // namespace quorvello::host::updates
