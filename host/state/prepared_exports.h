#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quorvello::host {

/// A finished export kept on the host until it is saved, so its bytes never travel to the page
/// and back.
struct PreparedExport {
    std::string format;
    std::vector<std::uint8_t> bytes;
};

/// The exports the page has prepared and not yet released, newest last. Used under the
/// state's lock (`Guarded`).
class PreparedExports {
public:
    /// At most this many are kept; keeping one more drops the oldest.
    static constexpr std::size_t kMaxKept = 4;

    /// Keeps `prepared` and returns the id that names it (never reused).
    [[nodiscard]] std::string keep(PreparedExport prepared);
    /// The export named `id`, or null when it was released or dropped. The bytes stay valid
    /// while the caller holds the pointer, whatever happens to the list.
    [[nodiscard]] std::shared_ptr<const PreparedExport> find(std::string_view id) const;
    /// Forgets `id`; nothing when it is unknown.
    void release(std::string_view id);

private:
    struct Entry {
        std::string id;
        std::shared_ptr<const PreparedExport> prepared;
    };
    std::deque<Entry> m_entries;
    std::uint64_t m_last_id = 0;
};

} // namespace quorvello::host
