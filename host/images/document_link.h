#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace quorvello::host::images {

/// Longest document link, in bytes.
inline constexpr std::size_t kMaxLinkLength = 4'096;

/// Checks a link from a document: at most 4,096 bytes, no control character (U+0000 to
/// U+001F, U+007F to U+009F), an absolute URL whose scheme is http or https, with a host and
/// without user name or password. Answers the URL in its serialised form for the browser, or
/// the user-facing sentence.
[[nodiscard]] std::expected<std::string, std::string> checked_document_link(std::string_view url);

} // namespace quorvello::host::images
