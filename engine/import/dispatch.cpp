/*
 * Routes one picked file to Markdown. import_source first honours cancellation and a read error
 * recorded on the source. It then looks the kind up in the fixed table of package importers. "md"
 * is passed through after the document budget check, and every other kind goes to import_markdown,
 * which converts txt and html and refuses the rest. kind_for_name and is_text_kind give the host
 * the kind strings this routing expects.
 */
#include "engine/import/dispatch.h"

#include "engine/import/docx_import.h"
#include "engine/import/html_import.h"
#include "engine/import/image_import.h"
#include "engine/import/office_import.h"
#include "engine/import/pdf_import.h"
#include "engine/jobs/result.h"
#include "engine/render/budget.h"
#include "engine/text/plain_text_escape.h"

#include <array>
#include <cctype>
#include <utility>

namespace quorvello::imports {

namespace {

// One row per package kind; md, txt and html never reach the table.
constexpr std::array kKinds{
    ImportKind{"docx", &import_docx}, ImportKind{"xlsx", &import_xlsx},
    ImportKind{"pptx", &import_pptx}, ImportKind{"image", &import_image},
    ImportKind{"pdf", &import_pdf},
};

// Compared with the UTF-8 byte length, not a character count; "md" does not pass through this
// limit.
constexpr std::size_t kMaxTextImportBytes = 500'000;
// The UTF-8 encoding of U+FEFF.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Linear search over the five rows. The returned pointer points into the static table, so it
// remains valid for the whole program; nullptr means the kind is not a package kind.
const ImportKind *find_kind(std::string_view kind) {
    for (const ImportKind &entry : kKinds) {
        if (entry.kind == kind) {
            return &entry;
        }
    }
    return nullptr;
}

} // namespace

std::span<const ImportKind> import_kinds() {
    return kKinds;
}

std::expected<std::string, jobs::Error> import_source(const ImportSource &source,
                                                      const ImportOptions &options) {
    // A null signal means the import cannot be cancelled at this step.
    if (options.signal != nullptr) {
        TRY(options.signal->check());
    }
    // A read error wins over the kind, so a failed source never reaches an importer.
    if (source.error) {
        return std::unexpected(jobs::Error::failure(*source.error));
    }
    // Package kinds go to their importer before any text handling, and they read `bytes`, not
    // `text`.
    if (const ImportKind *entry = find_kind(source.kind)) {
        return entry->import(source, options);
    }
    // A source without text is treated as empty, so an "md" source with no text returns "".
    const std::string_view text = source.text ? std::string_view(*source.text) : "";
    if (source.kind == "md") {
        // Markdown is returned unchanged once it fits the document budget.
        TRY(render::check_document_budget(text));
        return std::string(text);
    }
    return import_markdown(text, source.kind);
}

std::expected<std::string, jobs::Error> import_markdown(std::string_view text,
                                                        std::string_view kind) {
    // The size check comes before the kind check, so an oversized file of an unsupported kind gets
    // the size message.
    if (text.size() > kMaxTextImportBytes) {
        return std::unexpected(jobs::Error::failure(std::string(kTextTooLargeMessage)));
    }
    if (kind == "txt") {
        // Only one leading byte-order mark is removed here.
        if (text.starts_with(kByteOrderMark)) {
            text.remove_prefix(kByteOrderMark.size());
        }
        return text::escape_plain_text(text);
    }
    if (kind != "html") {
        return std::unexpected(jobs::Error::failure(std::string(kUnsupportedKindMessage)));
    }
    return html_to_markdown(text);
}

std::string kind_for_name(std::string_view name) {
    // Both '/' and '\\' count as separators, so "dir\\a.txt" and "dir/a.txt" both leave "a.txt".
    const std::size_t slash = name.find_last_of("/\\");
    if (slash != std::string_view::npos) {
        name.remove_prefix(slash + 1);
    }
    // The search runs only on the last path segment, so "a.b/c" has no extension and gives "".
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        return {};
    }
    std::string extension;
    for (const char c : name.substr(dot + 1)) {
        extension += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // Only the last extension counts: "notes.tar.MD" gives "md", and "x.GZ" falls through as "gz".
    if (extension == "md" || extension == "markdown" || extension == "mdown") {
        return "md";
    }
    if (extension == "htm" || extension == "html") {
        return "html";
    }
    if (extension == "png" || extension == "jpg" || extension == "jpeg" || extension == "webp" ||
        extension == "bmp") {
        return "image";
    }
    return extension;
}

bool is_text_kind(std::string_view kind) {
    return kind == "md" || kind == "txt" || kind == "html";
}

} // namespace quorvello::imports
