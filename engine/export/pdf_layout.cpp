/*
 * Turns a Document into positioned page items. Flow walks the block tree once, top to bottom,
 * keeping a single cursor m_y on the last page. It opens a new page whenever the next line,
 * picture, row band or kept stack would cross the bottom margin. Paragraphs are broken into lines
 * by Pango and cached per block and width. Every PangoLayout made is owned by the result, so the
 * painter can still use the line pointers. Destinations, outline entries and list markers travel
 * in Marks until the first line or picture they belong to is placed. A page limit or a failing job
 * check ends the walk early.
 */
#include "engine/export/pdf_layout.h"

#include "engine/export/pdf_fonts.h"
#include "engine/jobs/result.h"

#include <algorithm>
#include <deque>
#include <map>
#include <pango/pangocairo.h>
#include <unordered_map>

namespace quorvello::exports::pdf {

namespace {

// Line pitch as a multiple of a line's logical height; the extra space is split evenly above and
// below the glyphs.
constexpr double kLineHeight = 1.35;
/// However deep blocks nest, their text keeps at least this width.
constexpr double kMinWidth = 120;
constexpr double kCellPaddingX = 3;
constexpr double kCellPaddingY = 2;
constexpr double kListGap = 5;
constexpr Color kBorderColor = 0xc9cdc1;
// The job is checked once every this many blocks, besides once on each new page.
constexpr std::size_t kBlocksPerCheck = 32;

// A horizontal band of the page: its left edge and width in points. The vertical position comes
// from Flow::m_y.
struct Region {
    double x;
    double width;
};

/// A region narrowed by `left` and `right`, never below the minimum width and never past the
/// outer region's right edge.
Region inset(Region outer, double left, double right) {
    const double width = outer.width - left - right;
    if (width >= kMinWidth) {
        return {outer.x + left, width};
    }
    // Example: for outer {x 48, width 499} with left 400 and right 0, the width would be 99. So
    // 120 is kept, starting at min(448, 427) = 427 to stay inside the right edge.
    const double kept = std::min(kMinWidth, outer.width);
    return {std::min(outer.x + left, outer.x + outer.width - kept), kept};
}

/// A byte range of a paragraph that links somewhere.
struct LinkRange {
    int start;
    int end;
    // Points into the TextBlock's runs, so that block must outlive the prepared text.
    const Run *run;
};

/// A paragraph broken into lines at one width.
struct PreparedText {
    // Owned by the document's layout list, not by this struct, so copies of a PreparedText share
    // the same layout.
    PangoLayout *layout = nullptr;
    struct Line {
        // Borrowed from the layout and valid as long as it lives.
        PangoLayoutLine *line;
        // Horizontal offset of the line inside the layout width, which is where centre and right
        // alignment show up.
        double x_offset;
        /// From the top of the line's box to its baseline.
        double baseline;
        // Vertical advance of the line: its logical height times kLineHeight.
        double pitch;
        // Byte range of the line in the concatenated paragraph text, used to clip link ranges to
        // this line.
        int start;
        int length;
    };
    std::vector<Line> lines;
    std::vector<LinkRange> links;
    // Sum of all line pitches.
    double height = 0;
    // The colour the lines are drawn in: the block's own colour when set, otherwise the inherited
    // one.
    Color color = kBodyColor;
};

/// Where the next placed paragraph or picture puts its destination, outline entry and list
/// marker: at its first line, on whatever page that lands.
struct Marks {
    // The block whose destination or outline entry is still waiting to be placed; it is cleared
    // once emitted.
    const Block *block = nullptr;
    struct Marker {
        PangoLayoutLine *line;
        double x;
        Color color;
    };
    /// The markers of the list items this content starts (several when an item starts with a
    /// list of its own).
    std::vector<Marker> markers;
};

// Adds a colour attribute over the byte range [start, end). `make` is Pango's foreground or
// background constructor. Each 8-bit channel is multiplied by 257 to fill Pango's 16-bit range, so
// 0xFF becomes 65535 and 0x00 stays 0.
void set_color(PangoAttrList *attributes, Color color, int start, int end,
               PangoAttribute *(*make)(guint16, guint16, guint16)) {
    const auto channel = [](Color value, int shift) {
        return static_cast<guint16>(((value >> shift) & 0xFF) * 257);
    };
    PangoAttribute *attribute = make(channel(color, 16), channel(color, 8), channel(color, 0));
    attribute->start_index = static_cast<guint>(start);
    attribute->end_index = static_cast<guint>(end);
    pango_attr_list_insert(attributes, attribute);
}

// Sets the attribute's byte range and hands it to the list, which takes ownership of it.
void insert(PangoAttrList *attributes, PangoAttribute *attribute, int start, int end) {
    attribute->start_index = static_cast<guint>(start);
    attribute->end_index = static_cast<guint>(end);
    pango_attr_list_insert(attributes, attribute);
}

// One layout pass over one Document. run() moves the result out, so each Flow serves a single
// call. The caches keyed by block and cell addresses rely on the Document staying alive and
// unchanged during the pass.
class Flow {
public:
    // Starts with one empty page and the cursor at the top margin, so items() always has a page to
    // append to.
    Flow(const Document &document, PangoContext &context, const jobs::JobContext &job,
         std::optional<std::size_t> page_limit)
        : m_context(context), m_job(job), m_limit(page_limit) {
        m_out.page = document.page;
        m_top = document.page.margin;
        m_bottom = document.page.height - document.page.margin;
        m_y = m_top;
        m_out.pages.emplace_back();
    }

    std::expected<LaidOutDocument, jobs::Error> run(const Document &document) {
        const PageSetup &page = document.page;
        // The body region spans the page width minus both margins, and blocks start in the body
        // colour.
        TRY(place_blocks(document.blocks, {page.margin, page.width - 2 * page.margin}, kBodyColor));
        return std::move(m_out);
    }

private:
    // ---- Pages ----

    [[nodiscard]] bool at_top() const { return m_y <= m_top + 0.01; }
    // Once this is set, the placement loops stop and the partial result is returned with
    // over_page_limit set.
    [[nodiscard]] bool stopped() const { return m_out.over_page_limit; }

    // Refuses to open a page past the limit. For example, with a limit of 3 and 3 pages already,
    // it sets over_page_limit and leaves the cursor where it is. Callers must therefore test
    // stopped() after calling it.
    std::expected<void, jobs::Error> new_page() {
        TRY(m_job.check());
        if (m_limit && m_out.pages.size() >= *m_limit) {
            m_out.over_page_limit = true;
            return {};
        }
        m_out.pages.emplace_back();
        m_y = m_top;
        return {};
    }

    // Items always go to the last page, the one the cursor is on.
    std::vector<PageItem> &items() { return m_out.pages.back().items; }

    // ---- Text ----

    PangoLayout *new_layout() {
        // The result keeps every layout, so the line pointers in LineItem stay valid after Flow is
        // gone.
        m_out.layouts.push_back(platform::adopt(pango_layout_new(&m_context)));
        return m_out.layouts.back().get();
    }

    /// What makes two paragraphs lay out identically: their runs, style, width and colour.
    static std::string content_key(const TextBlock &block, double width, Color color) {
        // Numbers are appended as their raw bytes, and runs are separated by control bytes. The
        // effective block colour is part of the key, so the same text under a different inherited
        // colour gets its own layout.
        std::string key;
        const auto add_number = [&key](double value) {
            key.append(reinterpret_cast<const char *>(&value), sizeof value);
        };
        add_number(width);
        add_number(block.size);
        add_number(block.color.value_or(color));
        add_number(block.bold ? 1 : 0);
        add_number(static_cast<double>(block.align));
        for (const Run &run : block.runs) {
            key += '\x1f';
            add_number(run.bold ? 1 : 0);
            add_number(run.strike ? 1 : 0);
            // An unset colour is keyed as -1, a value no 0xRRGGBB colour converts to.
            add_number(run.color ? *run.color : -1.0);
            add_number(run.background ? *run.background : -1.0);
            add_number(run.size.value_or(-1.0));
            key += run.uri;
            key += '\x1e';
            key += run.destination;
            key += '\x1e';
            key += run.text;
        }
        return key;
    }

    /// The paragraph broken into lines at `width`. Paragraphs with the same content and style
    /// (table cells, list items and code that repeat) share one layout.
    const PreparedText &prepare(const TextBlock &block, double width, Color color) {
        // The cheap first lookup is by block address and width, which hits when measure() and the
        // place functions ask about the same block.
        const auto key = std::make_pair(&block, width);
        if (const auto found = m_prepared.find(key); found != m_prepared.end()) {
            return *found->second;
        }
        std::string content = content_key(block, width, color);
        // A different block with identical content reuses that layout, and its address is recorded
        // for the next lookup.
        if (const auto same = m_by_content.find(content); same != m_by_content.end()) {
            m_prepared.emplace(key, same->second);
            return *same->second;
        }
        // A deque keeps earlier elements in place on emplace_back, so the pointers held in both
        // maps stay valid.
        const PreparedText &made = m_storage.emplace_back(make_prepared(block, width, color));
        m_prepared.emplace(key, &made);
        m_by_content.emplace(std::move(content), &made);
        return made;
    }

    // Concatenates the runs into one UTF-8 string and turns each run's style into attributes over
    // its byte range, only where the run differs from the block. It then breaks the text at
    // `width` and records each line's offset, baseline and pitch.
    PreparedText make_prepared(const TextBlock &block, double width, Color color) {
        PreparedText prepared;
        std::string text;
        PangoAttrList *attributes = pango_attr_list_new();
        for (const Run &run : block.runs) {
            const int start = static_cast<int>(text.size());
            text += run.text;
            const int end = static_cast<int>(text.size());
            // An empty run gets no attribute and no link range, because its range would be empty.
            if (start == end) {
                continue;
            }
            // The line is drawn in the block's colour; only runs of another colour say so.
            if (run.color && *run.color != block.color.value_or(color)) {
                set_color(attributes, *run.color, start, end, &pango_attr_foreground_new);
            }
            if (run.background) {
                set_color(attributes, *run.background, start, end, &pango_attr_background_new);
            }
            // The size is absolute and in Pango units, so 9 pt becomes 9 x 1024 = 9216.
            if (run.size && *run.size != block.size) {
                insert(attributes,
                       pango_attr_size_new_absolute(static_cast<int>(*run.size * PANGO_SCALE)),
                       start, end);
            }
            // Bold inside an already bold block needs no attribute, because the block's font
            // description is bold.
            if (run.bold && !block.bold) {
                insert(attributes, pango_attr_weight_new(PANGO_WEIGHT_BOLD), start, end);
            }
            if (run.strike) {
                insert(attributes, pango_attr_strikethrough_new(TRUE), start, end);
            }
            if (!run.uri.empty() || !run.destination.empty()) {
                prepared.links.push_back({start, end, &run});
            }
        }
        // No hyphen is inserted where a word is broken, so broken words keep exactly their own
        // letters.
        insert(attributes, pango_attr_insert_hyphens_new(FALSE), 0, static_cast<int>(text.size()));
        // A ligature glyph would reach the PDF's text as one letter ("ﬁ"), so copying,
        // searching and importing the PDF would not find the word as written.
        insert(attributes, pango_attr_font_features_new("liga=0, clig=0"), 0,
               static_cast<int>(text.size()));
        PangoLayout *layout = new_layout();
        PangoFontDescription *font = pango_font_description_new();
        pango_font_description_set_family_static(font, kPdfFontFamily.data());
        pango_font_description_set_weight(font,
                                          block.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
        pango_font_description_set_absolute_size(font, block.size * PANGO_SCALE);
        pango_layout_set_font_description(layout, font);
        pango_font_description_free(font);
        // The width is in Pango units. PANGO_WRAP_WORD_CHAR breaks between words and falls back to
        // characters for a word longer than the line.
        pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_alignment(layout, block.align == Align::Center  ? PANGO_ALIGN_CENTER
                                           : block.align == Align::Right ? PANGO_ALIGN_RIGHT
                                                                         : PANGO_ALIGN_LEFT);
        pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
        pango_layout_set_attributes(layout, attributes);
        pango_attr_list_unref(attributes);
        prepared.layout = layout;
        prepared.color = block.color.value_or(color);
        // A layout always has at least one line, even for empty text, so the do-while reads the
        // first line before advancing.
        PangoLayoutIter *iter = pango_layout_get_iter(layout);
        do {
            PangoRectangle logical;
            pango_layout_iter_get_line_extents(iter, nullptr, &logical);
            PangoLayoutLine *line = pango_layout_iter_get_line_readonly(iter);
            const double height = static_cast<double>(logical.height) / PANGO_SCALE;
            const double pitch = height * kLineHeight;
            // Example: a line of logical height 14 gets a pitch of 18.9. Its baseline lies (18.9 -
            // 14) / 2 = 2.45 plus the ascent below the top of its box, which centres the glyphs in
            // the pitch.
            const double ascent =
                static_cast<double>(pango_layout_iter_get_baseline(iter) - logical.y) / PANGO_SCALE;
            prepared.lines.push_back({line, static_cast<double>(logical.x) / PANGO_SCALE,
                                      (pitch - height) / 2 + ascent, pitch, line->start_index,
                                      line->length});
            prepared.height += pitch;
        } while (pango_layout_iter_next_line(iter));
        pango_layout_iter_free(iter);
        return prepared;
    }

    /// Places one line of `text` with its top at m_y, and its links and pending marks.
    void place_line(const PreparedText &text, std::size_t index, double x, Marks &marks) {
        const PreparedText::Line &line = text.lines[index];
        const double baseline = m_y + line.baseline;
        // Pending marks land on this line: the destination and outline entry at its top, and list
        // markers on its baseline.
        emit_marks(marks, x, m_y, baseline);
        items().push_back(LineItem{line.line, x + line.x_offset, baseline, text.color});
        // Each link is clipped to this line's byte range, so a link spanning two lines gives one
        // rectangle on each.
        for (const LinkRange &link : text.links) {
            const int from = std::max(link.start, line.start);
            const int to = std::min(link.end, line.start + line.length);
            if (from >= to) {
                continue;
            }
            int *ranges = nullptr;
            int count = 0;
            // A clipped range can map to several visual x ranges, for example in mixed-direction
            // text. Each non-empty range becomes its own clickable rectangle, one pitch tall.
            pango_layout_line_get_x_ranges(line.line, from, to, &ranges, &count);
            for (int r = 0; r < count; ++r) {
                const double left = x + static_cast<double>(ranges[2 * r]) / PANGO_SCALE;
                const double right = x + static_cast<double>(ranges[2 * r + 1]) / PANGO_SCALE;
                if (right > left) {
                    items().push_back(LinkItem{link.run->uri, link.run->destination, left, m_y,
                                               right - left, line.pitch});
                }
            }
            // The ranges array is allocated by Pango and released with g_free.
            g_free(ranges);
        }
        m_y += line.pitch;
    }

    // Emits the pending block's destination and outline entry once, recording the outline against
    // the current page index. It then emits every queued list marker on the given baseline.
    // Finally it empties marks, so nothing is emitted twice.
    void emit_marks(Marks &marks, double x, double top, double baseline) {
        if (marks.block != nullptr) {
            if (!marks.block->destination.empty()) {
                items().push_back(DestinationItem{marks.block->destination, x, top});
            }
            if (marks.block->outline) {
                m_out.outline.push_back({*marks.block->outline, marks.block->heading_level,
                                         m_out.pages.size() - 1, top});
            }
            marks.block = nullptr;
        }
        for (const Marks::Marker &marker : marks.markers) {
            items().push_back(LineItem{marker.line, marker.x, baseline, marker.color});
        }
        marks.markers.clear();
    }

    // Places the paragraph line by line, moving to a new page before any line that would cross the
    // bottom margin. The exception is when the cursor is already at a page top: the line is then
    // placed even if it overflows, so an oversized line cannot loop.
    std::expected<void, jobs::Error> place_text(const TextBlock &block, Region region, Color color,
                                                Marks &marks) {
        const PreparedText &text = prepare(block, region.width, color);
        // Index of the open background fill in the current page's items. It is an index because
        // items keep being appended while the fill is open.
        std::optional<std::size_t> fill;
        double fill_top = 0;
        const auto close_fill = [&] {
            if (fill) {
                // The fill's height is known only after its lines are placed. For example, two
                // lines of pitch 14.85 give a height of 29.7.
                std::get<FillItem>(m_out.pages.back().items[*fill]).height = m_y - fill_top;
                fill.reset();
            }
        };
        for (std::size_t i = 0; i < text.lines.size() && !stopped(); ++i) {
            if (m_y + text.lines[i].pitch > m_bottom && !at_top()) {
                // The background fill is closed on each page and reopened on the next, so a code
                // block split across pages gets one fill per page.
                close_fill();
                TRY(new_page());
                if (stopped()) {
                    break;
                }
            }
            if (block.background && !fill) {
                fill = items().size();
                fill_top = m_y;
                items().push_back(FillItem{region.x, m_y, region.width, 0, *block.background});
            }
            place_line(text, i, region.x, marks);
        }
        close_fill();
        return {};
    }

    // ---- Pictures ----

    std::expected<void, jobs::Error> place_box(double width, double height, Align align,
                                               Region region, Marks &marks, auto make_item) {
        if (m_y + height > m_bottom && !at_top()) {
            TRY(new_page());
            if (stopped()) {
                return {};
            }
        }
        const double x = align == Align::Center  ? region.x + (region.width - width) / 2
                         : align == Align::Right ? region.x + region.width - width
                                                 : region.x;
        // Marks use the region's left edge. The list-marker baseline is at most 9 pt below the
        // picture's top, so a marker beside a tall picture sits near its top.
        emit_marks(marks, region.x, m_y, m_y + std::min(height, 9.0));
        // The x position is kept from falling left of the region.
        items().push_back(make_item(std::max(region.x, x), m_y));
        m_y += height;
        return {};
    }

    // Scales the pixels uniformly to fit both the box width, itself no wider than the region, and
    // fit_height. Example: 800x600 pixels in a 400x400 box give scale min(0.5, 0.667) = 0.5, so
    // the picture is 400x300 points.
    static std::pair<double, double> image_size(const ImageBlock &image, Region region) {
        const double box_width = std::min(image.fit_width, region.width);
        const double scale =
            std::min(box_width / image.pixel_width, image.fit_height / image.pixel_height);
        return {image.pixel_width * scale, image.pixel_height * scale};
    }

    static std::pair<double, double> vector_size(const VectorBlock &vector, Region region) {
        // Drawings shrink to the region width but never grow. Example: 600x300 in a 499-wide
        // region becomes 499x249.5.
        const double scale = std::min(1.0, region.width / vector.width);
        return {vector.width * scale, vector.height * scale};
    }

    // ---- Measuring (keep-together stacks and the heading rule) ----

    double measure(const Block &block, Region region, Color color) {
        const Region inner = inset(region, block.margins.left, block.margins.right);
        double content = 0;
        if (const auto *text = std::get_if<TextBlock>(&block.content)) {
            content = prepare(*text, inner.width, color).height;
        } else if (const auto *image = std::get_if<ImageBlock>(&block.content)) {
            content = image_size(*image, inner).second;
        } else if (const auto *vector = std::get_if<VectorBlock>(&block.content)) {
            content = vector_size(*vector, inner).second;
        } else if (const auto *stack = std::get_if<StackBlock>(&block.content)) {
            for (const Block &child : stack->children) {
                content += measure(child, inner, stack->color.value_or(color));
            }
        } else {
            // Lists and tables flow across pages; as the block after a heading only their
            // start matters, which first_piece() answers.
            content = first_piece(block, region, color) - block.margins.top;
        }
        return block.margins.top + content + block.margins.bottom;
    }

    /// The height the block needs on a page before anything of it can show.
    double first_piece(const Block &block, Region region, Color color) {
        const Region inner = inset(region, block.margins.left, block.margins.right);
        double content = 0;
        if (const auto *text = std::get_if<TextBlock>(&block.content)) {
            const PreparedText &prepared = prepare(*text, inner.width, color);
            content = prepared.lines.empty() ? 0 : prepared.lines.front().pitch;
        } else if (const auto *stack = std::get_if<StackBlock>(&block.content)) {
            // A kept stack can only appear whole, so all of its content counts. An ordinary stack
            // needs only its first child's first piece.
            content = stack->keep_together
                          ? measure(block, region, color) - block.margins.top - block.margins.bottom
                      : stack->children.empty() ? 0
                                                : first_piece(stack->children.front(), inner,
                                                              stack->color.value_or(color));
        } else if (const auto *list = std::get_if<ListBlock>(&block.content)) {
            if (!list->items.empty() && !list->items.front().empty()) {
                // List items are measured 16 pt in from the left, while place_list() insets them
                // by the marker width plus kListGap.
                content = first_piece(list->items.front().front(), inset(inner, 16, 0), color);
            }
        } else if (const auto *table = std::get_if<TableBlock>(&block.content)) {
            if (!table->rows.empty()) {
                // A table starts with its header row, so that row's full height is needed.
                content = row_height(*table, table->rows.front(), inner, color);
            }
        } else {
            content = measure(block, region, color) - block.margins.top - block.margins.bottom;
        }
        return block.margins.top + content;
    }

    // ---- Blocks ----

    std::expected<void, jobs::Error> place_blocks(const std::vector<Block> &blocks, Region region,
                                                  Color color, Marks *outer = nullptr) {
        for (std::size_t i = 0; i < blocks.size() && !stopped(); ++i) {
            // The count runs across the whole document, so the job is checked every 32 blocks
            // however deeply they are nested.
            if (++m_steps % kBlocksPerCheck == 0) {
                TRY(m_job.check());
            }
            const Block &block = blocks[i];
            // A heading never ends a page when a block follows it: it moves to the next page
            // with the start of that block, unless it already starts a page (so a long run of
            // headings cannot loop).
            if (block.heading_level > 0 && i + 1 < blocks.size() && !at_top()) {
                // Example: a 30 pt heading followed by a paragraph whose first line needs 15 pt
                // requires 45 pt. With only 40 pt left, the heading moves to the next page.
                const double needed =
                    measure(block, region, color) + first_piece(blocks[i + 1], region, color);
                if (m_y + needed > m_bottom) {
                    TRY(new_page());
                    if (stopped()) {
                        break;
                    }
                }
            }
            Marks marks;
            // The first child takes over the enclosing marks, so a list marker or the parent's
            // destination lands on the child's first line. Clearing `outer` keeps the caller from
            // emitting them again.
            if (outer != nullptr && i == 0) {
                marks = *outer;
                outer->markers.clear();
                outer->block = nullptr;
            }
            TRY(place_block(block, region, color, marks));
        }
        return {};
    }

    std::expected<void, jobs::Error> place_block(const Block &block, Region region, Color color,
                                                 Marks &marks) {
        // A block with its own destination or outline replaces the pending block in marks;
        // otherwise the inherited marks pass through unchanged.
        marks.block = (!block.destination.empty() || block.outline) ? &block : marks.block;
        // The top margin is added before any page break inside the block, so content moved to a
        // new page starts at the page top without that margin.
        m_y += block.margins.top;
        const Region inner = inset(region, block.margins.left, block.margins.right);
        if (const auto *text = std::get_if<TextBlock>(&block.content)) {
            TRY(place_text(*text, inner, color, marks));
        } else if (const auto *image = std::get_if<ImageBlock>(&block.content)) {
            const auto [width, height] = image_size(*image, inner);
            TRY(place_box(width, height, image->align, inner, marks, [&](double x, double y) {
                return PageItem{ImageItem{image, x, y, width, height}};
            }));
        } else if (const auto *vector = std::get_if<VectorBlock>(&block.content)) {
            const auto [width, height] = vector_size(*vector, inner);
            TRY(place_box(width, height, vector->align, inner, marks, [&](double x, double y) {
                return PageItem{VectorItem{vector, x, y, width, height}};
            }));
        } else if (const auto *stack = std::get_if<StackBlock>(&block.content)) {
            // A kept stack moves to the next page only when it does not fit the rest of this page
            // but fits an empty one. A taller stack flows from where it is.
            if (stack->keep_together && !at_top()) {
                // The cursor already includes the top margin, so height is the content plus the
                // bottom margin. The test then subtracts the bottom margin again.
                const double height = measure(block, region, color) - block.margins.top;
                if (m_y + height - block.margins.bottom > m_bottom &&
                    height - block.margins.bottom <= m_bottom - m_top) {
                    TRY(new_page());
                }
            }
            TRY(place_blocks(stack->children, inner, stack->color.value_or(color), &marks));
        } else if (const auto *list = std::get_if<ListBlock>(&block.content)) {
            TRY(place_list(*list, inner, color, marks));
        } else if (const auto *table = std::get_if<TableBlock>(&block.content)) {
            TRY(place_table(*table, inner, color, marks));
        }
        m_y += block.margins.bottom;
        return {};
    }

    /// The one-line layout of a list marker, made once per text for the whole document.
    PangoLayoutLine *marker_line(const std::string &text, double &width) {
        if (const auto found = m_markers.find(text); found != m_markers.end()) {
            width = found->second.second;
            return found->second.first;
        }
        // Markers use 11 pt regular type whatever the list's text size.
        PangoLayout *layout = new_layout();
        PangoFontDescription *font = pango_font_description_new();
        pango_font_description_set_family_static(font, kPdfFontFamily.data());
        pango_font_description_set_absolute_size(font, 11 * PANGO_SCALE);
        pango_layout_set_font_description(layout, font);
        pango_font_description_free(font);
        PangoAttrList *attributes = pango_attr_list_new();
        // Latin forms for the marker: in Chinese forms the bullet is a full-width glyph.
        insert(attributes, pango_attr_language_new(pango_language_from_string("en")), 0,
               static_cast<int>(text.size()));
        pango_layout_set_attributes(layout, attributes);
        pango_attr_list_unref(attributes);
        pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        width = static_cast<double>(logical.width) / PANGO_SCALE;
        // Markers are single-line text, so the first line holds the whole marker and is what gets
        // cached.
        PangoLayoutLine *line = pango_layout_get_line_readonly(layout, 0);
        m_markers.emplace(text, std::make_pair(line, width));
        return line;
    }

    // Lays out each item in a region inset by a gutter. Each item's marker is queued so it is
    // drawn on the baseline of the item's first placed line, ending against the gutter.
    std::expected<void, jobs::Error> place_list(const ListBlock &list, Region region, Color color,
                                                Marks &marks) {
        const auto marker_text = [&](std::size_t index) {
            return list.ordered ? std::to_string(list.start + static_cast<long long>(index)) + "."
                                : std::string("\xE2\x80\xA2");
        };
        double widest = 0;
        // Ordered lists size the gutter by the last item's marker. Example: items numbered 1 to 12
        // measure "12.".
        if (list.ordered) {
            marker_line(marker_text(list.items.size() - 1), widest);
        } else {
            // Unordered markers are all the same glyph and get a fixed width of 6 pt.
            widest = 6;
        }
        const double gutter = widest + kListGap;
        const Region inner = inset(region, gutter, 0);
        for (std::size_t i = 0; i < list.items.size() && !stopped(); ++i) {
            // Only the first item takes over the list's pending marks, so the list's own
            // destination lands with that item.
            Marks item = i == 0 ? marks : Marks{};
            if (i == 0) {
                marks.block = nullptr;
                marks.markers.clear();
            }
            double width = 0;
            PangoLayoutLine *marker = marker_line(marker_text(i), width);
            // The marker sits at x = inner.x - 5 - its width, so markers of different widths all
            // end 5 pt before the item text.
            item.markers.push_back({marker, inner.x - kListGap - width, color});
            if (list.items[i].empty()) {
                // An empty item still shows its marker, on a baseline 11 pt down, and takes one 11
                // pt line of height (14.85 pt).
                emit_marks(item, inner.x, m_y, m_y + 11);
                m_y += 11 * kLineHeight;
                continue;
            }
            TRY(place_blocks(list.items[i], inner, color, &item));
        }
        return {};
    }

    // ---- Tables ----

    TextBlock &cell_block(const TableBlock &table, const TableCell &cell) {
        const auto key = &cell;
        if (auto found = m_cells.find(key); found != m_cells.end()) {
            return found->second;
        }
        TextBlock block{cell.runs, table.size, cell.bold, std::nullopt, std::nullopt, cell.align};
        return m_cells.emplace(key, std::move(block)).first->second;
    }

    // Columns share the width equally. Zero columns counts as one, so the division stays defined.
    double cell_width(const TableBlock &table, Region region) const {
        return region.width / static_cast<double>(std::max<std::size_t>(1, table.columns));
    }

    // Height of the tallest cell at the padded cell width, plus vertical padding. Example: cells
    // of 1 and 3 lines at 12.15 pt give 36.45 + 4 = 40.45.
    double row_height(const TableBlock &table, const std::vector<TableCell> &row, Region region,
                      Color color) {
        const double width = cell_width(table, region);
        double tallest = 0;
        for (const TableCell &cell : row) {
            tallest = std::max(tallest, prepare(cell_block(table, cell),
                                                std::max(1.0, width - 2 * kCellPaddingX), color)
                                            .height);
        }
        return tallest + 2 * kCellPaddingY;
    }

    /// Draws the lines [from[c], to[c]) of each cell of a row as one band at m_y.
    void place_band(const TableBlock &table, const std::vector<TableCell> &row, Region region,
                    Color color, std::vector<std::size_t> &next, double band, Marks &marks) {
        const double width = cell_width(table, region);
        const double top = m_y;
        // Fills and frames are added before any text, so they lie beneath it.
        for (std::size_t c = 0; c < row.size(); ++c) {
            const double x = region.x + width * static_cast<double>(c);
            if (row[c].fill) {
                items().push_back(FillItem{x, top, width, band, *row[c].fill});
            }
            items().push_back(FrameItem{x, top, width, band, kBorderColor});
        }
        for (std::size_t c = 0; c < row.size(); ++c) {
            const PreparedText &text =
                prepare(cell_block(table, row[c]), std::max(1.0, width - 2 * kCellPaddingX), color);
            // Each cell restarts at the band top. place_line advances m_y, and m_y is reset to the
            // band bottom after the last cell.
            m_y = top + kCellPaddingY;
            double used = 0;
            // Only whole lines that fit the band's inner height are placed, and next[c] records
            // where each cell continues on the next page. The 0.01 absorbs rounding in sums of
            // pitches.
            while (next[c] < text.lines.size() &&
                   used + text.lines[next[c]].pitch <= band - 2 * kCellPaddingY + 0.01) {
                used += text.lines[next[c]].pitch;
                place_line(text, next[c], region.x + width * static_cast<double>(c) + kCellPaddingX,
                           marks);
                ++next[c];
            }
        }
        m_y = top + band;
    }

    // Places one row, splitting it into bands across pages when it is taller than the space left.
    // On each new page it repeats the header row, unless this row is the header itself.
    std::expected<void, jobs::Error> place_row(const TableBlock &table,
                                               const std::vector<TableCell> &row, Region region,
                                               Color color, bool header, Marks &marks) {
        const double full = row_height(table, row, region, color);
        // m_after_header keeps a row from leaving a page that so far holds only the repeated
        // header. Otherwise the header would be repeated and the page broken again without end.
        if (m_y + full > m_bottom && !at_top() && !m_after_header) {
            TRY(new_page());
            if (stopped()) {
                return {};
            }
            if (!header) {
                TRY(place_header(table, region, color));
            }
        }
        std::vector<std::size_t> next(row.size(), 0);
        // Height of the unplaced lines of the cell that has the most left.
        const auto remaining = [&] {
            double tallest = 0;
            const double width = cell_width(table, region);
            for (std::size_t c = 0; c < row.size(); ++c) {
                const PreparedText &text = prepare(cell_block(table, row[c]),
                                                   std::max(1.0, width - 2 * kCellPaddingX), color);
                double rest = 0;
                for (std::size_t l = next[c]; l < text.lines.size(); ++l) {
                    rest += text.lines[l].pitch;
                }
                tallest = std::max(tallest, rest);
            }
            return tallest;
        };
        bool first = true;
        while (!stopped()) {
            const double rest = remaining();
            // The first pass always places a band, so a row with nothing left to place still gets
            // its frame.
            if (!first && rest <= 0) {
                break;
            }
            first = false;
            const double available = m_bottom - m_y;
            // Example: 100 pt of lines with 60 pt left gives a 60 pt band. The lines that fit go
            // here, and the rest follow after the page break.
            double band = std::min(rest + 2 * kCellPaddingY, available);
            // A row taller than a page is split by lines; at least one line goes on each page.
            if (band < rest + 2 * kCellPaddingY) {
                // When not even one line fits, the band grows to one line's height and overflows
                // the bottom margin instead of placing nothing.
                band = std::max(band, min_line_band(table, row, region, color, next));
            }
            place_band(table, row, region, color, next, band, marks);
            // After a header band, the next row is kept on this page.
            m_after_header = header;
            if (remaining() <= 0) {
                break;
            }
            TRY(new_page());
            if (!stopped() && !header) {
                TRY(place_header(table, region, color));
            }
        }
        return {};
    }

    // Height of a band holding just the next unplaced line of each cell: the tallest such line
    // plus padding.
    double min_line_band(const TableBlock &table, const std::vector<TableCell> &row, Region region,
                         Color color, const std::vector<std::size_t> &next) {
        const double width = cell_width(table, region);
        double tallest = 0;
        for (std::size_t c = 0; c < row.size(); ++c) {
            const PreparedText &text =
                prepare(cell_block(table, row[c]), std::max(1.0, width - 2 * kCellPaddingX), color);
            if (next[c] < text.lines.size()) {
                tallest = std::max(tallest, text.lines[next[c]].pitch);
            }
        }
        return tallest + 2 * kCellPaddingY;
    }

    // Repeats the header row at the cursor, clipped to the space left. It carries no marks, so
    // destinations and outline entries are not emitted a second time.
    std::expected<void, jobs::Error> place_header(const TableBlock &table, Region region,
                                                  Color color) {
        Marks none;
        std::vector<std::size_t> next(table.rows.front().size(), 0);
        const double height = row_height(table, table.rows.front(), region, color);
        place_band(table, table.rows.front(), region, color, next, std::min(height, m_bottom - m_y),
                   none);
        m_after_header = true;
        return {};
    }

    std::expected<void, jobs::Error> place_table(const TableBlock &table, Region region,
                                                 Color color, Marks &marks) {
        if (table.rows.empty()) {
            return {};
        }
        // The header row never stays alone at the foot of a page.
        if (table.rows.size() > 1 && !at_top()) {
            const double start = row_height(table, table.rows[0], region, color) +
                                 min_line_band(table, table.rows[1], region, color,
                                               std::vector<std::size_t>(table.rows[1].size(), 0));
            if (m_y + start > m_bottom) {
                TRY(new_page());
            }
        }
        m_after_header = false;
        for (std::size_t r = 0; r < table.rows.size() && !stopped(); ++r) {
            TRY(place_row(table, table.rows[r], region, color, r == 0, marks));
            // Resetting after each body row limits the keep rule to the first row placed after a
            // header.
            if (r != 0) {
                m_after_header = false;
            }
        }
        m_after_header = false;
        return {};
    }

    PangoContext &m_context;
    const jobs::JobContext &m_job;
    // The most pages allowed; empty for no limit.
    std::optional<std::size_t> m_limit;
    LaidOutDocument m_out;
    // Page top and bottom margins, measured in points from the page top; m_y grows downward
    // between them.
    double m_top = 0;
    double m_bottom = 0;
    double m_y = 0;
    // True right after a header band is placed; read by place_row().
    bool m_after_header = false;
    // Blocks placed so far, for the periodic job check.
    std::size_t m_steps = 0;
    std::deque<PreparedText> m_storage;
    // Prepared text by block address and width.
    std::map<std::pair<const TextBlock *, double>, const PreparedText *> m_prepared;
    // Prepared text by content key, shared across blocks.
    std::unordered_map<std::string, const PreparedText *> m_by_content;
    // Cell paragraphs by cell address.
    std::map<const TableCell *, TextBlock> m_cells;
    // Marker text to its line and measured width.
    std::map<std::string, std::pair<PangoLayoutLine *, double>> m_markers;
};

} // namespace

// Runs one Flow over the document. With a page limit, an oversized document returns a cut-short
// result with over_page_limit set, not an error.
std::expected<LaidOutDocument, jobs::Error> lay_out_pdf(const Document &document,
                                                        PangoContext &context,
                                                        const jobs::JobContext &job,
                                                        std::optional<std::size_t> page_limit) {
    Flow flow(document, context, job, page_limit);
    return flow.run(document);
}

} // namespace quorvello::exports::pdf
