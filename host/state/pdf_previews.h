#pragma once

#include "engine/jobs/cancellation_token.h"
#include "engine/pdf/pdf_document.h"
#include "host/state/prepared_exports.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace quorvello::host {

/// A prepared PDF export opened for the export dialog's page preview. Whoever holds the pointer
/// (a page render, a running review) keeps the bytes and the document alive, whatever the list
/// does; closing only raises `closed`, which stops renders still running.
struct PdfPreview {
    PdfPreview(std::shared_ptr<const PreparedExport> kept, pdf::PdfDocument opened)
        : prepared(std::move(kept)), document(std::move(opened)) {}

    /// The export shown; its bytes are what the review reads and what gets saved.
    const std::shared_ptr<const PreparedExport> prepared;
    /// Poppler's document is not thread-safe: renders take turns under this lock.
    std::mutex render_lock;
    pdf::PdfDocument document;
    /// Raised when the page closes the preview (or a newer one pushes it out).
    jobs::CancellationToken closed;
};

/// The previews the page has opened and not closed, newest last. Used under the state's lock
/// (`Guarded`).
class PdfPreviews {
public:
    /// At most this many stay open; opening one more closes the oldest.
    static constexpr std::size_t kMaxOpen = 2;

    /// Keeps `preview` and returns the id that names it (never reused).
    [[nodiscard]] std::string open(std::shared_ptr<PdfPreview> preview);
    /// The preview named `id`, or null when it was closed.
    [[nodiscard]] std::shared_ptr<PdfPreview> find(std::string_view id) const;
    /// Closes `id` (raising its token); nothing when it is unknown.
    void close(std::string_view id);

private:
    struct Entry {
        std::string id;
        std::shared_ptr<PdfPreview> preview;
    };
    std::deque<Entry> m_entries;
    std::uint64_t m_last_id = 0;
};

} // namespace quorvello::host
