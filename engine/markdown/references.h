#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quorvello::markdown {

/// One link reference definition, destination normalized for output.
struct LinkReference {
    std::string destination;
    std::string title;
    bool has_title = false;
};

/// Link reference definitions by normalized label; the first definition of a label wins.
using ReferenceMap = std::unordered_map<std::string, LinkReference>;

/// Parses one link reference definition at the start of `text` (paragraph content,
/// lines separated by "\n"). On success adds it to `references` (unless the label is
/// already defined) and returns the number of bytes consumed, including the final line
/// ending; returns 0 when `text` does not start with a definition.
[[nodiscard]] std::size_t parse_reference_definition(std::string_view text,
                                                     ReferenceMap &references,
                                                     bool filter_destinations);

} // namespace quorvello::markdown
