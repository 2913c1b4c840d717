#pragma once

#include "engine/export/export_format.h"
#include "engine/export/pptx_slides.h"
#include "engine/jobs/error.h"

#include <cstdint>
#include <ctime>
#include <expected>
#include <string_view>
#include <vector>

namespace quorvello::exports {

/// The PresentationML package of `slides`: a wide 16:9 deck (13.333 × 7.5 in) with one
/// master, one blank layout and one theme; each slide on an FBFAF7 background with a title
/// box (Arial 28 pt), a top-aligned body box (Arial 18 pt), both shrinking text to fit, and
/// the slide number (10 pt); author "Quorvello", subject "Converted document", title
/// "Quorvello document", created at `created` (UTC). Packed with Deflate.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, jobs::Error>
presentation_package(const std::vector<Slide> &slides, const std::tm &created);

/// The slide export of Markdown `text`: sections, slides, then the package (created now).
[[nodiscard]] std::expected<std::vector<std::uint8_t>, jobs::Error>
presentation_bytes(std::string_view text);

/// The export-table writer for "pptx" (no warnings, no page count).
[[nodiscard]] std::expected<ExportResult, jobs::Error> write_pptx(std::string_view text,
                                                                  const WriterContext &context);

} // namespace quorvello::exports
