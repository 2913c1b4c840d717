#pragma once

#include "engine/jobs/cancellation_token.h"
#include "engine/jobs/error.h"
#include "engine/zip/package_profile.h"
#include "engine/zip/package_reader.h"

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace quorvello::imports {

/// The most slides a presentation may have.
inline constexpr std::size_t PRESENTATION_SLIDES = 200;
/// The largest Markdown result of an Office import, in UTF-8 bytes.
inline constexpr std::size_t kOfficeResultBytes = 1'048'576;
inline constexpr std::string_view kOfficeResultMessage = "Converted text exceeds 1 MiB.";

/// The Office conversion: the Markdown text of the parts read by `office_parts` (one table
/// per worksheet, or one section per slide). Checks `token` at every step boundary (every
/// 256 XML nodes, every row, every shape). Fails with one sentence and no partial output.
[[nodiscard]] std::expected<std::string, jobs::Error>
office_steps(const zip::PartMap &parts, zip::OfficeKind kind,
             const jobs::CancellationToken *token = nullptr);

} // namespace quorvello::imports
