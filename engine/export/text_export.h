#pragma once

#include "engine/export/export_format.h"

namespace quorvello::exports {

/// The `txt` format writer: the plain text of `text` (the exporters' dialect: no math, no
/// bare-address links), made in one pass over its tokens: text, code spans and image labels as
/// written; line breaks as newlines; " (address)" after a link that has one; code blocks as
/// written; a newline after every paragraph, heading and table row, a tab after every table
/// cell; list items prefixed "• " or "{n}. ", indented two spaces per enclosing list beyond the
/// first. Thematic breaks, quote markers and emphasis add nothing. UTF-8 without a byte-order
/// mark, without warnings.
[[nodiscard]] std::expected<ExportResult, jobs::Error> write_text(std::string_view text,
                                                                  const WriterContext &context);

} // namespace quorvello::exports
