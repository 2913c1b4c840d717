#pragma once

#include "engine/export/export_format.h"

#include <cstddef>
#include <expected>
#include <optional>
#include <string_view>

namespace quorvello::exports {

/// A generated PDF and what the PDF export reports with it.
struct GeneratedPdf {
    std::vector<std::uint8_t> bytes;
    std::vector<std::string> warnings;
    std::size_t page_count = 0;
};

/// Generates the PDF of `text` on `context.paper` (A4 or Letter, 48 pt margins) in the
/// bundled font: builds the document definition (pdf_builder.h), loads the font ("The bundled
/// PDF font could not be loaded."), lays it out and paints it. With `page_limit`, layout stops
/// as soon as the document needs more pages than that, and the answer is nothing (the caller
/// says why) instead of a PDF. Fails with the builder's, the font's and the painter's sentences.
[[nodiscard]] std::expected<std::optional<GeneratedPdf>, jobs::Error>
generate_pdf(std::string_view text, const WriterContext &context,
             std::optional<std::size_t> page_limit = std::nullopt);

/// The `pdf` format writer: generate_pdf() with its warnings and its page count.
[[nodiscard]] std::expected<ExportResult, jobs::Error> write_pdf(std::string_view text,
                                                                 const WriterContext &context);

} // namespace quorvello::exports
