#pragma once

#include "engine/jobs/cancellation_token.h"
#include "engine/jobs/error.h"
#include "engine/jobs/progress.h"
#include "engine/ocr/text_recognition.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvello::imports {

inline constexpr std::string_view kDocxTooLargeMessage = "DOCX import supports files up to 2 MiB.";
inline constexpr std::string_view kOfficeTooLargeMessage =
    "Office import supports files up to 8 MiB.";
inline constexpr std::string_view kUnsupportedKindMessage = "Choose a DOCX, TXT or HTML file.";
inline constexpr std::string_view kTextTooLargeMessage = "Import supports files up to 500 kB.";

/// One picked source file, as the host's pickers deliver it.
struct ImportSource {
    /// The file name with extension, "Imported" when the path has none.
    std::string name;
    /// "md", "txt", "html", "image", "docx", "pdf", "xlsx", "pptx", another lower-cased
    /// extension, or "unknown" when the file could not be read.
    std::string kind;
    /// Text kinds (md, txt, html): the file as UTF-8, leading U+FEFF characters removed.
    std::optional<std::string> text;
    /// The other kinds: the whole file.
    std::optional<std::vector<std::uint8_t>> bytes;
    /// Why the file could not be read (kind "unknown").
    std::optional<std::string> error;
};

/// How one import runs. Every member is optional.
struct ImportOptions {
    /// Checked at every step boundary; the import runs on the caller's thread.
    const jobs::CancellationToken *signal = nullptr;
    /// Receives progress sentences, on the caller's thread.
    jobs::ProgressCallback progress;
    /// Receives at most one notice sentence, after a successful import.
    jobs::ProgressCallback notice;
    /// Text-recognition language: "eng" or "eng+chi_sim" (absent: "eng+chi_sim").
    std::optional<std::string> language;
    /// Recognises the prepared pictures of the image kind and the rendered pages of a PDF that
    /// have no text layer. The host and the command line set it (it runs the recogniser in a
    /// worker process); without it such an import fails with "Text recognition failed. Try a
    /// clearer or smaller image.".
    ocr::TextRecognizer recognize_text;
};

/// A package importer: the source's bytes to Markdown. Called by import_source after the
/// cancellation and error checks; it enforces its own size limit, reads its package and
/// converts it on the caller's thread checking `options.signal` (the package read also under
/// its own deadline), and sends its notice on success.
using KindImporter = std::expected<std::string, jobs::Error> (*)(const ImportSource &source,
                                                                 const ImportOptions &options);

/// One row of the import kind table. To add a kind, write its importer in its own
/// `<kind>_import.{h,cpp}` pair and add one row to the table in dispatch.cpp.
struct ImportKind {
    std::string_view kind;
    KindImporter import;
};

/// The package kinds this build can import (md, txt and html are handled by import_source
/// itself and are not in the table).
[[nodiscard]] std::span<const ImportKind> import_kinds();

/// The one entry point of every import: fails with the signal's error when it is already
/// raised (or timed out) and with the source's own `error` when it has one; `md` passes the
/// document budget check and comes back unchanged; a kind in the table goes to its importer; any
/// other kind goes to import_markdown (and is refused there unless it is txt or html).
[[nodiscard]] std::expected<std::string, jobs::Error> import_source(const ImportSource &source,
                                                                    const ImportOptions &options);

/// Text and HTML import: refuses more than 500,000 bytes of UTF-8 with "Import supports
/// files up to 500 kB."; `txt` loses one leading U+FEFF and is escaped as plain text; `html`
/// goes through the HTML import; any other kind fails with "Choose a DOCX, TXT or HTML file.".
[[nodiscard]] std::expected<std::string, jobs::Error> import_markdown(std::string_view text,
                                                                      std::string_view kind);

/// The kind the host gives a file of this name (by its lower-cased last extension):
/// md/markdown/mdown → "md", txt, html/htm → "html", png/jpg/jpeg/webp/bmp → "image",
/// otherwise the extension itself (empty when the name has none).
[[nodiscard]] std::string kind_for_name(std::string_view name);

/// True for the kinds delivered as text (md, txt, html).
[[nodiscard]] bool is_text_kind(std::string_view kind);

} // namespace quorvello::imports
