#include "engine/export/markdown_export.h"

namespace quorvello::exports {

std::expected<ExportResult, jobs::Error> write_markdown(std::string_view text,
                                                        const WriterContext &context) {
    if (auto checked = context.job.check(); !checked) {
        return std::unexpected(checked.error());
    }
    ExportResult result;
    result.bytes.assign(text.begin(), text.end());
    return result;
}

} // namespace quorvello::exports
