#pragma once

#include "engine/render/preview.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvello::host {

/// How a new block list repeats an older one: its first `prefix` blocks are the older list's
/// first ones (same html, same line) and its last `suffix` blocks the older list's last ones
/// (same html, every line moved by `shift`). The two never overlap in either list.
struct BlockReuse {
    std::size_t prefix = 0;
    std::size_t suffix = 0;
    std::int64_t shift = 0;

    bool operator==(const BlockReuse &) const = default;
};

/// The text of an edit against `base`: its first `unchanged_start` and last `unchanged_end`
/// bytes around `middle`; nothing when the two spans do not fit in `base`.
[[nodiscard]] std::optional<std::string> edited_text(std::string_view base,
                                                     std::size_t unchanged_start,
                                                     std::size_t unchanged_end,
                                                     std::string_view middle);

/// The longest prefix and then the longest suffix of `blocks` that `base` already has.
[[nodiscard]] BlockReuse block_reuse(const std::vector<render::PreviewBlock> &base,
                                     const std::vector<render::PreviewBlock> &blocks);

/// A rendered block list, shared by the kept texts it was last shown for.
using KeptBlocks = std::shared_ptr<const std::vector<render::PreviewBlock>>;

/// The last text a preview request sent and the last block list the page was given: the
/// blocks rendered from that text, or, for a request without a preview (source mode), the
/// blocks of the list before it, still shown when the preview comes back.
struct KeptRender {
    KeptBlocks blocks;
    std::string text;
};

/// The block list of the last preview answer and the last text, so that the next request (and
/// an export of the same text) can send only the edited span of the text and its answer only
/// the blocks that changed. Each kept list gets a number never used before in this process, so
/// a page can only ever name the list it was really sent. Thread-safe.
class PreviewLists {
public:
    using List = std::shared_ptr<const KeptRender>;

    /// The list numbered `number` when it is the one kept; null otherwise.
    [[nodiscard]] List find(std::uint64_t number) const;
    /// Keeps `blocks` (never null) and `text` in place of the kept list and returns its number.
    std::uint64_t keep(KeptBlocks blocks, std::string text);
    /// Forgets the kept list.
    void clear();

private:
    mutable std::mutex m_mutex;
    std::uint64_t m_last = 0;
    List m_list;
};

} // namespace quorvello::host
