#pragma once

#include "host/documents/session.h"
#include "host/jobs/job_registry.h"
#include "host/state/guarded.h"
#include "host/state/pdf_previews.h"
#include "host/state/prepared_exports.h"
#include "host/state/preview_lists.h"
#include "host/state/requests.h"

#include <filesystem>
#include <optional>

namespace quorvello::host {

/// The Converter's chosen output folder; absent until chosen.
struct OutputDirectory {
    std::optional<std::filesystem::path> folder;
};

/// The host's shared state, each object behind its own lock. No command holds two at once.
struct HostState {
    Guarded<documents::Session> session;
    Guarded<Requests> requests;
    Guarded<OutputDirectory> output_directory;
    /// Exports finished for the page and waiting to be saved.
    Guarded<PreparedExports> prepared_exports;
    /// Prepared PDFs the export dialog shows page by page.
    Guarded<PdfPreviews> pdf_previews;
    /// The last preview's block list and text, which the next preview and an export of the same
    /// text are sent against (thread-safe on its own).
    PreviewLists preview_lists;
    /// The conversion jobs running now, by the page's job id (thread-safe on its own).
    jobs::JobRegistry conversions;
};

} // namespace quorvello::host
