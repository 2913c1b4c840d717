#pragma once

#include "engine/export/pdf_layout.h"
#include "engine/jobs/error.h"
#include "engine/jobs/job_context.h"

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace quorvello::exports {

/// Largest PDF the PDF export writes (16 MiB).
inline constexpr std::size_t kMaxPdfBytes = 16 * 1'048'576;
inline constexpr std::string_view kPdfTooLargeMessage = "Export exceeds the 16 MiB output limit.";

/// Paints laid-out pages onto a PDF written into memory: lines in the embedded PDF font,
/// fills and cell borders, pictures (JPEG files carried unchanged), equations as vectors, a
/// footer "{page} / {pages}" on every page, clickable link areas, named destinations, the
/// outline nested by heading level and the document information (title "Quorvello
/// document", creator "Quorvello"). Addresses are percent-encoded where the PDF string or
/// cairo's attribute syntax would read them as markup. Stops with "Export exceeds the 16 MiB
/// output limit." as soon as the file passes 16 MiB; checks `job` between pages.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, jobs::Error>
paint_pdf(const pdf::LaidOutDocument &document, PangoContext &context, const jobs::JobContext &job);

/// `address` with every byte that could end or escape a PDF string or a cairo attribute
/// value (parentheses, quotes, backslash, spaces, controls and non-ASCII bytes) written as
/// %XX, which addresses read the same.
[[nodiscard]] std::string pdf_safe_address(std::string_view address);

} // namespace quorvello::exports
