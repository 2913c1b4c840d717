#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

namespace quorvello::convert {

/// Where the current output is, as the Converter's progress bar counts it.
enum class OutputStage { Reading, Converting, Saving };

/// What the progress line shows.
struct ProgressState {
    std::size_t finished = 0;
    std::size_t total = 0;
    OutputStage stage = OutputStage::Reading;
    std::string_view name;
    std::string_view format;
    /// The conversion's latest sentence; may be empty.
    std::string_view sentence;
};

/// The line: a 20-cell bar filled to (finished + 0.15, 0.5 or 0.9 for the stage) / total,
/// "F/N", the file name, an arrow and the upper-cased format, the stage and the latest
/// sentence, cut at a character boundary to at most `width` - 1 terminal columns (wide
/// characters count two).
[[nodiscard]] std::string progress_line_text(const ProgressState &state, std::size_t width);

/// A progress line redrawn in place on a terminal: each draw returns to the start of the line
/// and clears what was there; `clear` leaves the line empty so other output can follow.
class ProgressLine {
public:
    /// `stream` may be null (nothing is drawn). `width` is the terminal's column count.
    ProgressLine(std::ostream *stream, std::size_t width) : m_stream(stream), m_width(width) {}

    void draw(const ProgressState &state);
    void clear();

private:
    std::ostream *m_stream;
    std::size_t m_width;
    bool m_shown = false;
};

} // namespace quorvello::convert
