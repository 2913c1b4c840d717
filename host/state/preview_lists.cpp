/*
 * Rebuilds an edited text from a base text and a new middle, measures how much of a new preview
 * block list repeats an older one, and keeps only the latest rendered list under a mutex. `keep`
 * replaces the list and increments the counter, so `find` answers only for the number `keep` last
 * returned. `clear` drops the list but leaves the counter, so after it even the last number finds
 * nothing, and an old number never matches a later list.
 */
#include "host/state/preview_lists.h"

#include <algorithm>

namespace quorvello::host {

std::optional<std::string> edited_text(std::string_view base, std::size_t unchanged_start,
                                       std::size_t unchanged_end, std::string_view middle) {
    // The second test subtracts rather than adding the two spans, so a huge `unchanged_end` cannot
    // wrap around. Example: a 14-byte base with start 10 and end 9 gives 9 > 4, so no text.
    if (unchanged_start > base.size() || unchanged_end > base.size() - unchanged_start) {
        return std::nullopt;
    }
    std::string text;
    text.reserve(unchanged_start + middle.size() + unchanged_end);
    text.append(base.substr(0, unchanged_start));
    text.append(middle);
    // The kept tail starts `unchanged_end` bytes before the end of `base`. Example: base "#
    // Title\n\nBody\n" (14 bytes), start 9, end 1 and middle "Text" give "# Title\n\n" + "Text" +
    // "\n".
    text.append(base.substr(base.size() - unchanged_end));
    return text;
}

BlockReuse block_reuse(const std::vector<render::PreviewBlock> &base,
                       const std::vector<render::PreviewBlock> &blocks) {
    BlockReuse reuse;
    const std::size_t limit = std::min(base.size(), blocks.size());
    // Blocks are compared with their own `==` from the front, up to the length of the shorter
    // list.
    while (reuse.prefix < limit && blocks[reuse.prefix] == base[reuse.prefix]) {
        ++reuse.prefix;
    }
    // When one list is a prefix of the other, or both are equal, nothing is left for a suffix, so
    // suffix and shift stay zero.
    if (reuse.prefix == limit) {
        return reuse;
    }
    // Everything after an edit moves by the same number of lines, so one shift serves the suffix.
    const auto line = [](const render::PreviewBlock &block) {
        return static_cast<std::int64_t>(block.line);
    };
    reuse.shift = line(blocks.back()) - line(base.back());
    // `room` is what the shorter list has left after the prefix, so the suffix can never reach
    // back into the prefix of either list.
    const std::size_t room = limit - reuse.prefix;
    while (reuse.suffix < room) {
        const render::PreviewBlock &now = blocks[blocks.size() - 1 - reuse.suffix];
        const render::PreviewBlock &then = base[base.size() - 1 - reuse.suffix];
        if (now.html != then.html || line(now) - line(then) != reuse.shift) {
            break;
        }
        ++reuse.suffix;
    }
    if (reuse.suffix == 0) {
        // With no matching suffix, the shift describes nothing, so it is reported as zero.
        reuse.shift = 0;
    }
    return reuse;
}

PreviewLists::List PreviewLists::find(std::uint64_t number) const {
    const std::lock_guard lock(m_mutex);
    return number == m_last ? m_list : nullptr;
}

std::uint64_t PreviewLists::keep(KeptBlocks blocks, std::string text) {
    List list = std::make_shared<const KeptRender>(KeptRender{std::move(blocks), std::move(text)});
    const std::lock_guard lock(m_mutex);
    // The replaced list leaves with `list`, after the lock is released.
    m_list.swap(list);
    // Pre-increment: the first kept list gets number 1, so the initial 0 never names a list.
    return ++m_last;
}

void PreviewLists::clear() {
    // The list is released outside the lock: it may be large.
    List released;
    // `released` is declared before the guard, so the guard is destroyed first and the mutex is
    // already free when the old list is destroyed.
    const std::lock_guard lock(m_mutex);
    released = std::move(m_list);
}

} // namespace quorvello::host
