/*
 * Tracks open PDF previews, oldest first, under ids that are never reused; removing one, whether
 * by close or by overflow, raises its closed token, while holders of the shared pointer keep it
 * alive.
 */
#include "host/state/pdf_previews.h"

#include <algorithm>

namespace quorvello::host {

std::string PdfPreviews::open(std::shared_ptr<PdfPreview> preview) {
    // With kMaxOpen at 2, opening a third preview drops and closes the first, so at most two stay
    // open.
    while (m_entries.size() >= kMaxOpen) {
        m_entries.front().preview->closed.raise();
        m_entries.pop_front();
    }
    std::string id = "pdf-preview-" + std::to_string(++m_last_id);
    m_entries.push_back({id, std::move(preview)});
    return id;
}

std::shared_ptr<PdfPreview> PdfPreviews::find(std::string_view id) const {
    const auto found = std::ranges::find(m_entries, id, &Entry::id);
    return found == m_entries.end() ? nullptr : found->preview;
}

void PdfPreviews::close(std::string_view id) {
    const auto found = std::ranges::find(m_entries, id, &Entry::id);
    if (found != m_entries.end()) {
        found->preview->closed.raise();
        m_entries.erase(found);
    }
}

} // namespace quorvello::host
