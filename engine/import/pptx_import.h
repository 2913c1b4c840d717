#pragma once

#include "engine/jobs/cancellation_token.h"
#include "engine/jobs/error.h"
#include "engine/zip/package_reader.h"

#include <expected>
#include <string>
#include <string_view>

namespace quorvello::imports {

inline constexpr std::string_view kPresentationSlidesMessage =
    "Presentations support up to 200 slides.";

/// One "## heading" block per slide in presentation order, joined by blank lines: the title
/// placeholder's text (or the first body item, or "Slide n"), then the shapes' paragraphs,
/// the tables and the picture captions, or "[No extractable text]". No size limit on the
/// result (office_steps applies it).
[[nodiscard]] std::expected<std::string, jobs::Error>
presentation_markdown(const zip::PartMap &parts, const jobs::CancellationToken *token = nullptr);

} // namespace quorvello::imports
