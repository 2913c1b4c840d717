/*
 * Keeps finished exports as immutable shared entries, oldest first, named by a counter that only
 * grows; find hands out the shared pointer, so dropping an entry frees nothing a holder still
 * uses.
 */
#include "host/state/prepared_exports.h"

#include <algorithm>

namespace quorvello::host {

std::string PreparedExports::keep(PreparedExport prepared) {
    if (m_entries.size() == kMaxKept) {
        m_entries.pop_front();
    }
    std::string id = "export-" + std::to_string(++m_last_id);
    m_entries.push_back({id, std::make_shared<const PreparedExport>(std::move(prepared))});
    return id;
}

std::shared_ptr<const PreparedExport> PreparedExports::find(std::string_view id) const {
    const auto found = std::ranges::find(m_entries, id, &Entry::id);
    return found == m_entries.end() ? nullptr : found->prepared;
}

// An unknown id erases nothing.
void PreparedExports::release(std::string_view id) {
    std::erase_if(m_entries, [id](const Entry &entry) { return entry.id == id; });
}

} // namespace quorvello::host
