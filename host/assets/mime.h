#pragma once

#include <string>
#include <string_view>

namespace quorvello::host::assets {

/// The MIME type of an asset: recognised from its first bytes where they say it
/// (wasm, PNG, JPEG, GIF, WebP, PDF, fonts, gzip), otherwise from the path's extension,
/// otherwise "application/octet-stream".
[[nodiscard]] std::string mime_type_for(std::string_view path, std::string_view content);

} // namespace quorvello::host::assets
