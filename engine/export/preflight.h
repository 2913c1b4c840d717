#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorvello::exports {

/// The notes shown before exporting `text` to `format`, in their fixed order; none for `md`.
/// The text is read in the exporters' dialect (no math, no bare-address links); math is
/// recognised on the source: a `$…$` span on one line, a line starting with `$$`, and for
/// PDF also a `$$…$$` span across lines or a `\(…\)` span.
[[nodiscard]] std::vector<std::string> preflight_notes(std::string_view text,
                                                       std::string_view format);

} // namespace quorvello::exports
