#pragma once

#include "engine/import/dispatch.h"
#include "engine/jobs/error.h"

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace quorvello::imports {

inline constexpr std::string_view kPdfTooLargeMessage = "PDF import supports files up to 8 MiB.";
inline constexpr std::string_view kPdfTooManyPagesMessage = "PDF import supports up to 50 pages.";
inline constexpr std::string_view kPdfTooManyScansMessage =
    "Scanned PDF import supports up to 20 pages.";
inline constexpr std::string_view kPdfTooManyFiguresMessage =
    "This PDF contains too many figures. Split it into smaller documents.";
inline constexpr std::string_view kPdfResultTooLargeMessage =
    "This PDF exceeds the 8 MiB document limit. Split it into smaller documents.";
inline constexpr std::string_view kPdfNoReadableText = "[No readable text]";
/// The largest PDF file the import reads, and the most Markdown it writes.
inline constexpr std::size_t kMaxPdfBytes = 8'388'608;

/// The `pdf` kind: one "### Source page N" block per page, in page order. Pages with a text
/// layer are laid out (headings, paragraphs, list items, ruled tables, contents tables, a side
/// column, figures cut from the rendered page); pages without one are rendered and recognised
/// through `options.recognize_text`, "[No readable text]" when the recogniser finds nothing.
/// The page's links follow it as "Source links: [Link 1](…) · …". Progress sentences go to
/// `options.progress`; on success the notice "Imported P source pages, T tables, F figures and L
/// links. …" goes to `options.notice`. Every refusal has its own sentence; a failure on any page
/// ends the import without a partial result, and `options.signal` is checked before each page,
/// inside the page walk and renderer, and before each figure.
[[nodiscard]] std::expected<std::string, jobs::Error> import_pdf(const ImportSource &source,
                                                                 const ImportOptions &options);

} // namespace quorvello::imports
