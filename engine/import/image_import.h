#pragma once

#include "engine/import/dispatch.h"
#include "engine/jobs/error.h"

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace quorvello::imports {

inline constexpr std::string_view kImageTooLargeMessage = "Images support files up to 8 MiB.";
inline constexpr std::string_view kImageNotice =
    "OCR extracts text only. Check recognition, numbers and reading order.";
/// The largest image file the image import reads.
inline constexpr std::size_t kMaxImageBytes = 8'388'608;

/// The `image` kind: fails with the signal's error when it is raised, with "Images support
/// files up to 8 MiB." for a larger file, then with the picture checks of ocr::prepare_image
/// (header, pixel limits, type, decoding, encoding) in that order; checks the signal again and
/// recognises the prepared PNG through `options.recognize_text` in `options.language` (default
/// "eng+chi_sim"), passing its progress on. On success sends the notice "OCR extracts text
/// only. Check recognition, numbers and reading order." and returns the trimmed text escaped as
/// plain text. Nothing recognised fails with the NoReadableText error.
[[nodiscard]] std::expected<std::string, jobs::Error> import_image(const ImportSource &source,
                                                                   const ImportOptions &options);

} // namespace quorvello::imports
