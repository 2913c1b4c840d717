#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace quorvello::host::output {

/// The most bytes one output file may hold (16 MiB).
inline constexpr std::size_t kMaxOutputBytes = 16 * 1'048'576;
inline constexpr std::string_view kUnsupportedFormatMessage = "Choose a supported output format.";

/// The extension written for an output format (md, txt, pdf, html, docx, xlsx, pptx, json,
/// images → zip), or nothing for any other value. Format names are case-sensitive.
[[nodiscard]] std::optional<std::string_view> output_extension(std::string_view format);

/// True when `extension` (without its dot, exact letter case) is one this program writes:
/// md, txt, pdf, zip, html, docx, xlsx, pptx or json.
[[nodiscard]] bool is_output_extension(std::string_view extension);

} // namespace quorvello::host::output
