/*
 * Writes the text's bytes unchanged after one cancellation check on the job, so a cancelled job
 * fails instead of producing output.
 */
#include "engine/export/markdown_export.h"

#include "engine/jobs/result.h"

namespace quorvello::exports {

std::expected<ExportResult, jobs::Error> write_markdown(std::string_view text,
                                                        const WriterContext &context) {
    TRY(context.job.check());
    ExportResult result;
    result.bytes.assign(text.begin(), text.end());
    return result;
}

} // namespace quorvello::exports
