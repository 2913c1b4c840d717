#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quorvello::exports::pdf {

/// A colour as 0xRRGGBB.
using Color = std::uint32_t;

inline constexpr Color kBodyColor = 0x292e2a;
inline constexpr Color kMutedColor = 0x65705f;
inline constexpr Color kLinkColor = 0x436450;
inline constexpr Color kCodeBackground = 0xf1f2eb;
inline constexpr Color kHeaderFill = 0xe8ece4;
inline constexpr Color kRuleColor = 0xa0a693;

/// Page geometry and the document-wide style, in points.
struct PageSetup {
    double width = 595.28;
    double height = 841.89;
    double margin = 48;
    /// The width figures and equations are scaled to.
    double content_width = 499;
};

/// One styled piece of text. Unset colour and size come from the enclosing block.
struct Run {
    std::string text;
    bool bold = false;
    bool strike = false;
    std::optional<Color> color;
    std::optional<Color> background;
    std::optional<double> size;
    /// An external address this run opens.
    std::string uri;
    /// A named destination in this document this run jumps to.
    std::string destination;
};

struct Margins {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};

enum class Align { Left, Center, Right };

struct Block;

/// A paragraph of runs.
struct TextBlock {
    std::vector<Run> runs;
    double size = 11;
    bool bold = false;
    std::optional<Color> color;
    /// Filled behind the whole block (code).
    std::optional<Color> background;
    Align align = Align::Left;
};

/// A raster picture fitted into a box, keeping its proportions.
struct ImageBlock {
    /// The decoded pixels: 8-bit RGBA, not premultiplied, rows top to bottom.
    std::vector<std::uint8_t> rgba;
    /// The JPEG file itself when the PDF can carry it unchanged (no orientation to apply);
    /// empty otherwise.
    std::vector<std::uint8_t> jpeg;
    std::uint32_t pixel_width = 0;
    std::uint32_t pixel_height = 0;
    double fit_width = 0;
    double fit_height = 0;
    Align align = Align::Center;
};

/// An SVG drawing at a size in points.
struct VectorBlock {
    std::string svg;
    double width = 0;
    double height = 0;
    Align align = Align::Left;
};

/// Blocks one under the other; `keep_together` moves the whole stack to the next page when
/// it does not fit the rest of this one but fits a page.
struct StackBlock {
    std::vector<Block> children;
    bool keep_together = false;
    std::optional<Color> color;
};

/// A bullet or numbered list whose items are stacks.
struct ListBlock {
    bool ordered = false;
    long long start = 1;
    std::vector<std::vector<Block>> items;
};

struct TableCell {
    std::vector<Run> runs;
    bool bold = false;
    std::optional<Color> fill;
    Align align = Align::Left;
};

/// A table with equal column widths whose first row repeats on every page it spans.
struct TableBlock {
    std::size_t columns = 0;
    std::vector<std::vector<TableCell>> rows;
    double size = 9;
};

/// One node of the document, with its margins and the marks the layout and the painter need.
struct Block {
    std::variant<TextBlock, ImageBlock, VectorBlock, StackBlock, ListBlock, TableBlock> content;
    Margins margins;
    /// 1–6 for headings (the page-break rule recognises them), 0 otherwise.
    int heading_level = 0;
    /// A named destination placed at the block's top.
    std::string destination;
    /// An outline entry at `heading_level` with this text.
    std::optional<std::string> outline;
};

/// A run of plain text in the block's style.
inline Run plain_run(std::string text) {
    Run run;
    run.text = std::move(text);
    return run;
}

/// A paragraph of `runs` in the default style.
inline TextBlock text_of(std::vector<Run> runs) {
    TextBlock text;
    text.runs = std::move(runs);
    return text;
}

/// A block holding `content` with `margins` and no marks.
template <class Content> Block block_of(Content content, Margins margins = {}) {
    Block block;
    block.content = std::move(content);
    block.margins = margins;
    return block;
}

/// What the builder hands to the layout.
struct Document {
    PageSetup page;
    std::vector<Block> blocks;
};

} // namespace quorvello::exports::pdf
