#pragma once

#include <string>
#include <string_view>

namespace quorvello::text {

/// Turns plain text into Markdown that renders as the same plain text: backslashes are
/// doubled; `` ` * _ { } [ ] < > | `` get a backslash; at the start of a line (after spaces
/// and tabs) an ordered-list marker gets a backslash before its `.` or `)`, and a heading,
/// quote or bullet marker followed by whitespace gets one before it; a line that is only a
/// run of three or more `-` or two or more `=` gets one before the run. The end of a line
/// counts as whitespace after a marker, so a bare marker on the last line is escaped too.
[[nodiscard]] std::string escape_plain_text(std::string_view text);

} // namespace quorvello::text
