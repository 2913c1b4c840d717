#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/markdown/token.h"

namespace quorvello::markdown {

/// Gives headings their `writer_heading_anchors` ids in document order, unique within the
/// document; may be fed the document's block tokens in several consecutive slices.
class HeadingIds {
public:
    /// Sets `id` and `tabindex`="-1" on every heading in `tokens`, continuing the numbering
    /// of the slices seen before.
    void apply(TokenList &tokens);

private:
    std::unordered_set<std::string> m_used;
    // The next suffix to try for each base: ids once taken stay taken, so thousands of
    // headings with the same text are numbered without retrying every earlier suffix.
    std::unordered_map<std::string, int> m_next_suffix;
};

} // namespace quorvello::markdown
