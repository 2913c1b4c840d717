/*
 * Paints a LaidOutDocument into an in-memory PDF. paint_pdf creates a cairo PDF surface that
 * writes through write_sink into a Sink capped at kMaxPdfBytes. For each page it checks the job,
 * hands each item to paint_item, draws the footer and emits the page, then checks the size flag.
 * After the last page it closes the enclosing structure tag, adds the outline and finishes the
 * surface. Links and destinations become cairo tags whose attribute strings are built with
 * number() and pdf_safe_address.
 */
#include "engine/export/pdf_painter.h"

#include "engine/export/pdf_fonts.h"
#include "engine/jobs/result.h"

#include <array>
#include <cairo-pdf.h>
#include <cairo.h>
#include <charconv>
#include <librsvg/rsvg.h>
#include <memory>
#include <pango/pangocairo.h>

namespace quorvello::exports {

namespace {

using namespace pdf;

// Footer text size and the distance in points below the bottom margin. With a page height of 842
// and a margin of 72, the footer starts at 842 - 72 + 12 = 782.
constexpr double kFooterSize = 9;
constexpr double kFooterGap = 12;
// Stroke width in points for FrameItem outlines.
constexpr double kBorderWidth = 0.5;

// One deleter type serves both cairo handle kinds, so the Cairo and Surface aliases can share it.
struct CairoDeleter {
    void operator()(cairo_t *cr) const { cairo_destroy(cr); }
    void operator()(cairo_surface_t *surface) const { cairo_surface_destroy(surface); }
};
using Cairo = std::unique_ptr<cairo_t, CairoDeleter>;
using Surface = std::unique_ptr<cairo_surface_t, CairoDeleter>;

/// Where cairo writes the PDF: memory, refusing to grow past the limit.
struct Sink {
    std::vector<std::uint8_t> bytes;
    // Set by write_sink when a chunk would pass the limit. cairo reports only a write error, so
    // paint_pdf reads this flag to pick the size message.
    bool too_large = false;
};

// Rejects the whole chunk rather than keeping part of it. At 10 bytes under the limit, a 20-byte
// chunk is refused and the stored bytes stay unchanged.
cairo_status_t write_sink(void *closure, const unsigned char *data, unsigned int length) {
    auto *sink = static_cast<Sink *>(closure);
    if (sink->bytes.size() + length > kMaxPdfBytes) {
        sink->too_large = true;
        return CAIRO_STATUS_WRITE_ERROR;
    }
    sink->bytes.insert(sink->bytes.end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

/// A number as cairo's attribute parser reads it, whatever the process locale.
std::string number(double value) {
    // to_chars ignores the locale, so the separator is always '.'. In fixed format with two
    // decimals, 72.5 becomes "72.50". result.ptr marks the end of the written characters, so no
    // terminator is needed.
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, 2);
    return std::string(buffer.data(), result.ptr);
}

void set_color(cairo_t *cr, Color color) {
    // Color is packed as 0xRRGGBB, and any bits above 24 are masked away. For 0x336699 the
    // channels are 0x33/255 = 0.2, 0x66/255 = 0.4 and 0x99/255 = 0.6.
    cairo_set_source_rgb(cr, ((color >> 16) & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0,
                         (color & 0xFF) / 255.0);
}

/// The picture as a cairo surface (premultiplied), with the JPEG file attached when the PDF
/// can carry it unchanged. Null when cairo cannot make it.
Surface image_surface(const ImageBlock &image) {
    const int width = static_cast<int>(image.pixel_width);
    const int height = static_cast<int>(image.pixel_height);
    // ARGB32 stores one native-endian 32-bit word per pixel with premultiplied alpha. Writing
    // whole uint32 words keeps the channel order right on any byte order.
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        return nullptr;
    }
    // The flush before touching the pixel data and the mark_dirty call after it tell cairo the
    // data was changed directly.
    cairo_surface_flush(surface.get());
    unsigned char *data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < height; ++y) {
        auto *row =
            reinterpret_cast<std::uint32_t *>(data + static_cast<std::ptrdiff_t>(y) * stride);
        const std::uint8_t *source = image.rgba.data() + static_cast<std::size_t>(y) * width * 4;
        for (int x = 0; x < width; ++x, source += 4) {
            const std::uint32_t alpha = source[3];
            const auto premultiply = [alpha](std::uint32_t value) {
                // Rounded premultiplication. A value of 200 at alpha 128 gives (25600 + 127) / 255
                // = 100.
                return (value * alpha + 127) / 255;
            };
            row[x] = alpha << 24 | premultiply(source[0]) << 16 | premultiply(source[1]) << 8 |
                     premultiply(source[2]);
        }
    }
    cairo_surface_mark_dirty(surface.get());
    // With the JPEG attached, cairo can embed those bytes in the PDF. The pixels above are still
    // needed as the surface's content.
    if (!image.jpeg.empty()) {
        cairo_surface_set_mime_data(surface.get(), CAIRO_MIME_TYPE_JPEG, image.jpeg.data(),
                                    image.jpeg.size(), nullptr, nullptr);
    }
    return surface;
}

void paint_image(cairo_t *cr, const ImageItem &item) {
    // The surface is rebuilt each time the item is painted. If it cannot be built, the picture is
    // skipped without an error.
    Surface surface = image_surface(*item.image);
    if (!surface) {
        return;
    }
    // save/restore keeps the translate, the scale and the source from affecting later items.
    cairo_save(cr);
    cairo_translate(cr, item.x, item.y);
    // Maps the pixel grid onto the item box. A 400-pixel-wide picture placed 200 points wide gets
    // a scale of 0.5.
    cairo_scale(cr, item.width / item.image->pixel_width, item.height / item.image->pixel_height);
    cairo_set_source_surface(cr, surface.get(), 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
}

void paint_vector(cairo_t *cr, const VectorItem &item) {
    GError *error = nullptr;
    auto handle = platform::adopt(
        rsvg_handle_new_from_data(reinterpret_cast<const guint8 *>(item.vector->svg.data()),
                                  item.vector->svg.size(), &error));
    // An SVG that fails to parse drops the equation and leaves the rest of the page intact.
    if (error != nullptr) {
        g_error_free(error);
        return;
    }
    // The viewport fits the SVG into the item box. A render failure only frees the error, and
    // painting continues.
    const RsvgRectangle viewport{item.x, item.y, item.width, item.height};
    if (!rsvg_handle_render_document(handle.get(), cr, &viewport, &error) && error != nullptr) {
        g_error_free(error);
    }
}

void paint_link(cairo_t *cr, const LinkItem &item) {
    // The rect attribute is x y width height. For example: "rect=[72.00 100.00 50.00 12.00] ".
    std::string attributes = "rect=[" + number(item.x) + " " + number(item.y) + " " +
                             number(item.width) + " " + number(item.height) + "] ";
    // An internal destination wins over the uri when both are set.
    if (!item.destination.empty()) {
        attributes += "dest='" + pdf_safe_address(item.destination) + "'";
    } else {
        attributes += "uri='" + pdf_safe_address(item.uri) + "'";
    }
    // The tag is ended immediately because the clickable area comes from the rect attribute, not
    // from painted content.
    cairo_tag_begin(cr, CAIRO_TAG_LINK, attributes.c_str());
    cairo_tag_end(cr, CAIRO_TAG_LINK);
}

void paint_destination(cairo_t *cr, const DestinationItem &item) {
    // For example: "name='intro' x=72.00 y=300.00".
    const std::string attributes =
        "name='" + pdf_safe_address(item.name) + "' x=" + number(item.x) + " y=" + number(item.y);
    cairo_tag_begin(cr, CAIRO_TAG_DEST, attributes.c_str());
    cairo_tag_end(cr, CAIRO_TAG_DEST);
}

void paint_item(cairo_t *cr, const PageItem &item) {
    if (const auto *line = std::get_if<LineItem>(&item)) {
        // The source colour becomes the default for runs that set no colour. The move_to places
        // the start of the line on its baseline, where pango_cairo_show_layout_line draws from.
        set_color(cr, line->color);
        cairo_move_to(cr, line->x, line->baseline);
        pango_cairo_show_layout_line(cr, line->line);
    } else if (const auto *fill = std::get_if<FillItem>(&item)) {
        set_color(cr, fill->color);
        cairo_rectangle(cr, fill->x, fill->y, fill->width, fill->height);
        cairo_fill(cr);
    } else if (const auto *frame = std::get_if<FrameItem>(&item)) {
        set_color(cr, frame->color);
        cairo_set_line_width(cr, kBorderWidth);
        cairo_rectangle(cr, frame->x, frame->y, frame->width, frame->height);
        cairo_stroke(cr);
    } else if (const auto *image = std::get_if<ImageItem>(&item)) {
        paint_image(cr, *image);
    } else if (const auto *vector = std::get_if<VectorItem>(&item)) {
        paint_vector(cr, *vector);
    } else if (const auto *link = std::get_if<LinkItem>(&item)) {
        paint_link(cr, *link);
    } else if (const auto *destination = std::get_if<DestinationItem>(&item)) {
        paint_destination(cr, *destination);
    }
}

void paint_footer(cairo_t *cr, PangoContext &context, const PageSetup &page, std::size_t number,
                  std::size_t pages) {
    // For example, "3 / 12" on the third of twelve pages.
    const std::string text = std::to_string(number) + " / " + std::to_string(pages);
    auto layout = platform::adopt(pango_layout_new(&context));
    PangoFontDescription *font = pango_font_description_new();
    pango_font_description_set_family_static(font, kPdfFontFamily.data());
    pango_font_description_set_absolute_size(font, kFooterSize * PANGO_SCALE);
    pango_layout_set_font_description(layout.get(), font);
    // The layout keeps its own copy of the description, so it can be freed here.
    pango_font_description_free(font);
    // The width spans the space between the margins, and centre alignment places the text in the
    // middle of that span.
    pango_layout_set_width(layout.get(),
                           static_cast<int>((page.width - 2 * page.margin) * PANGO_SCALE));
    pango_layout_set_alignment(layout.get(), PANGO_ALIGN_CENTER);
    pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
    set_color(cr, kMutedColor);
    cairo_move_to(cr, page.margin, page.height - page.margin + kFooterGap);
    pango_cairo_show_layout(cr, layout.get());
}

// Builds the PDF outline, using a stack of the open ancestors to find each entry's parent.
void add_outline(cairo_surface_t *surface, const LaidOutDocument &document) {
    struct Open {
        int level;
        int id;
    };
    std::vector<Open> open;
    for (const OutlineItem &entry : document.outline) {
        // Pops entries at the same or a deeper level, so the parent is the nearest shallower one.
        // For levels 1, 2, 2, 1: the second 2 pops the first 2 and nests under the 1, and the
        // final 1 pops everything and goes to the root.
        while (!open.empty() && open.back().level >= entry.level) {
            open.pop_back();
        }
        const int parent = open.empty() ? CAIRO_PDF_OUTLINE_ROOT : open.back().id;
        // cairo numbers pages from 1. Page index 0 at y 150 with a margin of 72 gives "page=1
        // pos=[72.00 150.00]".
        const std::string target = "page=" + std::to_string(entry.page + 1) + " pos=[" +
                                   number(document.page.margin) + " " + number(entry.y) + "]";
        const int id = cairo_pdf_surface_add_outline(surface, parent, entry.text.c_str(),
                                                     target.c_str(), CAIRO_PDF_OUTLINE_FLAG_OPEN);
        // The returned id becomes the parent of the deeper entries that follow.
        open.push_back({entry.level, id});
    }
}

} // namespace

std::string pdf_safe_address(std::string_view address) {
    constexpr std::string_view kHex = "0123456789ABCDEF";
    std::string out;
    out.reserve(address.size());
    for (const char c : address) {
        const auto byte = static_cast<unsigned char>(c);
        // Each byte is encoded separately. "a b(c" becomes "a%20b%28c", and "é" (C3 A9) becomes
        // "%C3%A9".
        if (byte <= 0x20 || byte >= 0x7F || c == '(' || c == ')' || c == '\\' || c == '\'' ||
            c == '"' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}') {
            out += '%';
            // The high nibble is written first, then the low nibble.
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

std::expected<std::vector<std::uint8_t>, jobs::Error>
paint_pdf(const LaidOutDocument &document, PangoContext &context, const jobs::JobContext &job) {
    // Declared before the surface and the context, so it outlives both. Both may still call
    // write_sink while they are torn down.
    Sink sink;
    const PageSetup &page = document.page;
    Surface surface(
        cairo_pdf_surface_create_for_stream(&write_sink, &sink, page.width, page.height));
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, "Quorvello document");
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "Quorvello");
    Cairo cr(cairo_create(surface.get()));
    // cairo 1.16 writes a link annotation's structure parent without the structure tree it
    // points into unless the document has a structure element: one around everything.
    cairo_tag_begin(cr.get(), "Document", "");
    const std::size_t pages = document.pages.size();
    for (std::size_t index = 0; index < pages; ++index) {
        // Checked once per page, before that page is painted.
        TRY(job.check());
        for (const PageItem &item : document.pages[index].items) {
            paint_item(cr.get(), item);
        }
        paint_footer(cr.get(), context, page, index + 1, pages);
        // Emitting the page may write through write_sink, so the size flag is checked right after.
        cairo_show_page(cr.get());
        if (sink.too_large) {
            return std::unexpected(jobs::Error::failure(std::string(kPdfTooLargeMessage)));
        }
    }
    cairo_tag_end(cr.get(), "Document");
    // The outline is added only after all pages exist, because its targets refer to pages by
    // number.
    add_outline(surface.get(), document);
    // The context is released before the surface is finished. Finishing writes the remaining data
    // through write_sink.
    cr.reset();
    cairo_surface_finish(surface.get());
    // Checked before the status because passing the limit also leaves the surface in an error
    // state. Checking it first reports the size message instead of the crash message.
    if (sink.too_large) {
        return std::unexpected(jobs::Error::failure(std::string(kPdfTooLargeMessage)));
    }
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        return std::unexpected(jobs::Error::failure(std::string(jobs::kCrashedMessage)));
    }
    return std::move(sink.bytes);
}

} // namespace quorvello::exports
