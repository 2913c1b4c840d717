#pragma once

#include "engine/export/export_format.h"

namespace quorvello::exports {

/// The `md` format writer: the text's UTF-8 bytes, unchanged, without warnings.
[[nodiscard]] std::expected<ExportResult, jobs::Error> write_markdown(std::string_view text,
                                                                      const WriterContext &context);

} // namespace quorvello::exports
