/*
 * Serves the page's PDF preview: opening a prepared PDF export, rendering single pages to PNG,
 * closing previews, and running a cancellable layout and content review of the previewed PDF
 * against editor text. Previews live in the shared registry state.pdf_previews, reached only
 * through with(). An empty result from with() is reported as busy. A preview must be opened first,
 * which returns its id and page sizes. The page, review and close commands then find it by that
 * id. Renders and reviews watch the preview's closed signal so that they stop once it is raised.
 */
#include "engine/jobs/conversion_message.h"
#include "engine/jobs/result.h"
#include "engine/ocr/png_encode.h"
#include "engine/pdf/page_render.h"
#include "engine/review/layout_review.h"
#include "engine/review/review_json.h"
#include "engine/text/utf8.h"
#include "host/commands/command_context.h"
#include "host/jobs/job_runner.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>

namespace quorvello::host::commands {
namespace {

using channel::CommandResult;

constexpr const char *kProgressEvent = "conversion-progress";
constexpr const char *kNotAvailable = "This export is no longer available. Export again.";
constexpr const char *kNotPdf = "Only a PDF export can be previewed.";
constexpr const char *kPreviewClosed = "This PDF preview is no longer available.";
constexpr const char *kNoSuchPage = "Choose a page of this PDF.";
constexpr const char *kNotUtf8 = "The document text is not valid UTF-8.";
constexpr const char *kPreviewsBusy = "The PDF preview is busy.";

/// The preview's scale: at most 1.5, and the page within 1200 × 1600 pixels.
double preview_scale(pdf::PageSize size) {
    // A 612 × 792 page gives min(1.5, 1.96, 2.02) = 1.5. A 1000 × 2000 page gives min(1.5, 1.2,
    // 0.8) = 0.8, so its height lands at 1600 pixels.
    return std::min({1.5, 1200.0 / size.width, 1600.0 / size.height});
}

std::shared_ptr<PdfPreview> find_preview(HostState &state, const std::string &id) {
    // An empty result from with() and an unknown id both come back as nullptr, so callers report
    // either as a closed preview.
    auto found =
        state.pdf_previews.with([&](const PdfPreviews &previews) { return previews.find(id); });
    return found ? *found : nullptr;
}

/// `pdf_preview_open {result}`: opens a prepared PDF export for the page preview.
CommandResult open_preview(HostState &state, const channel::Arguments &arguments) {
    // Two levels of failure: an empty optional from with() means busy, and a null export inside it
    // means the result id is unknown.
    auto kept = state.prepared_exports.with(
        [&](const PreparedExports &prepared) { return prepared.find(arguments.string("result")); });
    if (!kept) {
        return std::unexpected(kPreviewsBusy);
    }
    std::shared_ptr<const PreparedExport> prepared = std::move(*kept);
    if (prepared == nullptr) {
        return std::unexpected(kNotAvailable);
    }
    if (prepared->format != "pdf") {
        return std::unexpected(kNotPdf);
    }
    // Poppler reads the bytes in place, so the document gets its own copy.
    auto document = pdf::PdfDocument::load(prepared->bytes);
    if (!document) {
        return std::unexpected(jobs::conversion_message(document.error()));
    }
    // Pages are numbered from 1. The sizes are listed in page order so the page can lay out every
    // page before rendering any.
    nlohmann::json pages = nlohmann::json::array();
    for (int page = 1; page <= document->page_count(); ++page) {
        const pdf::PageSize size = document->page_size(page);
        pages.push_back({{"width", size.width}, {"height", size.height}});
    }
    // The preview takes ownership of both the prepared export and the document loaded from it,
    // keeping the bytes alive while the preview is open.
    auto preview = std::make_shared<PdfPreview>(std::move(prepared), std::move(*document));
    auto id =
        state.pdf_previews.with([&](PdfPreviews &previews) { return previews.open(preview); });
    // If the registry refuses, the preview built above is simply dropped.
    if (!id) {
        return std::unexpected(kPreviewsBusy);
    }
    return nlohmann::json{{"preview", std::move(*id)}, {"pages", std::move(pages)}};
}

/// `pdf_preview_page {preview, page}`: one page as PNG bytes at the preview's scale.
CommandResult preview_page(HostState &state, const channel::Arguments &arguments) {
    const std::shared_ptr<PdfPreview> preview = find_preview(state, arguments.string("preview"));
    if (preview == nullptr) {
        return std::unexpected(kPreviewClosed);
    }
    // The page argument is unsigned, so 0 and values past page_count() both fail the check below.
    const std::uint64_t page = arguments.unsigned_integer("page");
    // The lock serializes renders on the preview's one shared document. The check and page_size()
    // run under it too.
    std::lock_guard lock(preview->render_lock);
    pdf::PdfDocument &document = preview->document;
    if (page < 1 || page > static_cast<std::uint64_t>(document.page_count())) {
        return std::unexpected(kNoSuchPage);
    }
    // The range check bounds the page by page_count(), an int, so this narrowing keeps the value.
    const int number = static_cast<int>(page);
    const pdf::PageSize size = document.page_size(number);
    // Closing the preview stops a render still drawing.
    const jobs::JobContext job(preview->closed, nullptr);
    auto image = pdf::render_page(document, number, preview_scale(size), job);
    if (!image) {
        // When the preview was closed mid-render, the closed message replaces whatever error the
        // renderer gave.
        return std::unexpected(preview->closed.is_raised() ? std::string(kPreviewClosed)
                                                           : image.error().message);
    }
    auto png = ocr::encode_png(*image);
    if (!png) {
        return std::unexpected(std::string(pdf::kImageNotGeneratedMessage));
    }
    // The PNG travels as a JSON binary value, along with the rendered size, which follows from the
    // scale.
    return nlohmann::json{{"page", number},
                          {"width", image->width},
                          {"height", image->height},
                          {"png", nlohmann::json::binary(std::move(*png))}};
}

/// `pdf_review {job, preview, text}`: the layout review and content comparison of the
/// preview's PDF against the editor text, as a conversion job.
CommandResult review_job(HostState &state, const ConversionSettings &settings,
                         const std::function<void(std::string_view, const nlohmann::json &)> &emit,
                         const channel::Arguments &arguments,
                         const jobs::CancellationToken &token) {
    // The text is checked before any preview lookup, so invalid input fails even for an open
    // preview.
    const std::string &source = arguments.bytes("text");
    if (!text::is_valid_utf8(source)) {
        return std::unexpected(kNotUtf8);
    }
    // The review holds the preview: a newer preview or a close never frees it underneath.
    const std::shared_ptr<PdfPreview> preview = find_preview(state, arguments.string("preview"));
    if (preview == nullptr) {
        return std::unexpected(kPreviewClosed);
    }
    // Stopped by the page's cancel and by the preview closing, whichever comes first.
    jobs::CancellationToken signal(&token, settings.export_time_limit);
    // The listener captures signal by reference, so it must be removed, as it is below, before
    // signal leaves scope.
    const auto listener = preview->closed.add_listener([&signal] { signal.raise(); });
    const std::string job_id = arguments.string("job");
    const jobs::JobOptions options{
        .signal = &signal,
        .progress =
            [&emit, &job_id](const std::string &text) {
                // emit may be empty, in which case progress is dropped.
                if (emit) {
                    emit(kProgressEvent, nlohmann::json{{"job", job_id}, {"text", text}});
                }
            },
        .time_limit = settings.export_time_limit};
    auto reviewed = jobs::run_job<review::Review>(
        [&](const jobs::JobContext &job) -> std::expected<review::Review, jobs::Error> {
            // Each job reads its own document: poppler's are not shared between threads.
            pdf::PdfDocument document = TRY(pdf::PdfDocument::load(preview->prepared->bytes));
            return review::review_pdf(document, source, job, review::steady_review_clock());
        },
        options);
    // Removal comes after run_job returns, whether it succeeded or not, so a later close never
    // raises a dead signal.
    preview->closed.remove_listener(listener);
    if (!reviewed) {
        return std::unexpected(jobs::conversion_message(reviewed.error()));
    }
    return review::review_json(*reviewed);
}

} // namespace

std::vector<channel::Command> pdf_preview_commands(CommandContext &context) {
    using channel::ArgumentType;
    using channel::Runs;
    HostState &state = context.state;
    // Settings and emit are copied into the job lambda, while state is captured by reference, so
    // the HostState must outlive these commands.
    const ConversionSettings settings = context.conversions;
    auto emit = context.emit_event;
    return {
        {.name = "pdf_preview_open",
         .runs = Runs::Blocking,
         .arguments = {{"result", ArgumentType::String}},
         .result = "PdfPreviewOpened",
         .run = [&state](
                    const channel::Arguments &arguments) { return open_preview(state, arguments); },
         .failure_message = "This PDF could not be read."},
        {.name = "pdf_preview_page",
         .runs = Runs::Blocking,
         .arguments = {{"preview", ArgumentType::String}, {"page", ArgumentType::UnsignedInteger}},
         .result = "PdfPreviewPage",
         .run = [&state](
                    const channel::Arguments &arguments) { return preview_page(state, arguments); },
         .failure_message = "Image could not be generated."},
        {.name = "pdf_preview_close",
         .runs = Runs::Direct,
         .arguments = {{"preview", ArgumentType::String}},
         .result = "null",
         .run = [&state](const channel::Arguments &arguments) -> CommandResult {
             // close runs inside with(). An empty result means the registry was busy and nothing
             // was closed.
             const auto closed = state.pdf_previews.with(
                 [&](PdfPreviews &previews) { previews.close(arguments.string("preview")); });
             if (!closed) {
                 return std::unexpected(kPreviewsBusy);
             }
             return nullptr;
         }},
        {.name = "pdf_review",
         .runs = Runs::Job,
         .arguments = {{"job", ArgumentType::String},
                       {"preview", ArgumentType::String},
                       {"text", ArgumentType::Bytes}},
         .result = "PdfReview",
         .run_as_job =
             [&state, settings, emit](const channel::Arguments &arguments,
                                      const jobs::CancellationToken &token) {
                 // The job receives the channel's cancellation token, which review_job chains into
                 // its own signal.
                 return review_job(state, settings, emit, arguments, token);
             }},
    };
}

} // namespace quorvello::host::commands
