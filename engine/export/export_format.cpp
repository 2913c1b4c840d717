#include "engine/export/export_format.h"

#include "engine/export/docx_export.h"
#include "engine/export/markdown_export.h"
#include "engine/export/pptx_export.h"
#include "engine/export/preflight.h"
#include "engine/export/xlsx_export.h"
#include "engine/render/budget.h"

#include <algorithm>
#include <array>

namespace quorvello::exports {

namespace {

// One row per format; the order is the export dialog's.
constexpr std::array kFormats{
    ExportFormat{"docx", "docx", &write_docx},
    ExportFormat{"md", "md", &write_markdown},
    ExportFormat{"xlsx", "xlsx", &write_xlsx},
    ExportFormat{"pptx", "pptx", &write_pptx},
};

} // namespace

void WarningList::add(std::string_view sentence) {
    if (std::find(m_items.begin(), m_items.end(), sentence) == m_items.end()) {
        m_items.emplace_back(sentence);
    }
}

void WarningList::add_all(std::span<const std::string> sentences) {
    for (const std::string &sentence : sentences) {
        add(sentence);
    }
}

std::span<const ExportFormat> export_formats() {
    return kFormats;
}

const ExportFormat *find_export_format(std::string_view format) {
    for (const ExportFormat &entry : kFormats) {
        if (entry.format == format) {
            return &entry;
        }
    }
    return nullptr;
}

std::vector<std::string> preflight(std::string_view text, std::string_view format) {
    return preflight_notes(text, format);
}

std::expected<ExportResult, jobs::Error>
export_source(std::string_view text, std::string_view format, const ExportOptions &options) {
    if (options.signal != nullptr && options.signal->is_raised()) {
        return std::unexpected(jobs::Error::cancelled());
    }
    const ExportFormat *entry = find_export_format(format);
    if (entry == nullptr) {
        return std::unexpected(jobs::Error::failure(std::string(kUnsupportedFormatMessage)));
    }
    if (auto budget = render::check_document_budget(text); !budget) {
        return std::unexpected(jobs::Error::failure(budget.error().message));
    }
    jobs::JobOptions job_options;
    job_options.signal = options.signal;
    job_options.progress = options.progress;
    job_options.time_limit = jobs::kExportTimeLimit;
    auto result = jobs::run_job<ExportResult>(
        [&](const jobs::JobContext &job) {
            const WriterContext context{job, options.paper, options.office_math};
            return entry->write(text, context);
        },
        job_options);
    if (!result) {
        return std::unexpected(std::move(result.error()));
    }
    if (result->bytes.size() > kMaxOutputBytes) {
        return std::unexpected(jobs::Error::failure(std::string(kOutputTooLargeMessage)));
    }
    WarningList warnings;
    warnings.add_all(result->warnings);
    warnings.add_all(preflight(text, format));
    result->warnings = warnings.take();
    return result;
}

} // namespace quorvello::exports
