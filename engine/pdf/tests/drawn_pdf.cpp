/*
 * Builds PDF bytes for tests in two ways. draw_pdf describes each DrawnPage to a cairo PDF surface
 * whose output streams into a vector through append_bytes; it adds a named destination for each
 * page, and the outline after all pages. draw_page paints texts, then rules, then images, and adds
 * link areas last, so later items cover earlier ones. hand_written_pdf writes the objects,
 * cross-reference table and trailer as plain text instead, and stream_object supplies stream
 * objects for its extras.
 */
#include "engine/pdf/tests/drawn_pdf.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <cstring>
#include <string>

namespace quorvello::pdf::testing {

namespace {

// Cairo's write callback: the closure is the vector handed to cairo_pdf_surface_create_for_stream,
// and each chunk is appended in order.
cairo_status_t append_bytes(void *closure, const unsigned char *data, unsigned int length) {
    auto *bytes = static_cast<std::vector<std::uint8_t> *>(closure);
    bytes->insert(bytes->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

void draw_image(cairo_t *cr, const DrawnImage &image) {
    cairo_surface_t *pixels =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, image.pixel_width, image.pixel_height);
    // The given pixels are used only when their byte count matches exactly; for example, 40 × 20
    // needs 3200 bytes. Any other size falls back to the pattern.
    if (image.rgba.size() == static_cast<std::size_t>(image.pixel_width) *
                                 static_cast<std::size_t>(image.pixel_height) * 4) {
        // Cairo needs a flush before surface memory is written directly, and mark_dirty after.
        cairo_surface_flush(pixels);
        unsigned char *data = cairo_image_surface_get_data(pixels);
        // Rows may be padded, so each row starts at y * stride rather than at y * width * 4.
        const int stride = cairo_image_surface_get_stride(pixels);
        for (int y = 0; y < image.pixel_height; ++y) {
            for (int x = 0; x < image.pixel_width; ++x) {
                const std::uint8_t *from =
                    image.rgba.data() + (static_cast<std::size_t>(y) * image.pixel_width + x) * 4;
                // Transparent pixels land on white, as the page behind them is.
                const auto over_white = [&from](int channel) {
                    // Blends by alpha: channel 200 at alpha 128 gives (200·128 + 255·127) / 255 =
                    // 227 in integer arithmetic.
                    return static_cast<std::uint32_t>(
                        (from[channel] * from[3] + 255 * (255 - from[3])) / 255);
                };
                // RGB24 keeps each pixel as a native-endian 32-bit word, with red in bits 16–23
                // and the top byte unused, so the word is built and then copied whole.
                const std::uint32_t pixel =
                    (over_white(0) << 16) | (over_white(1) << 8) | over_white(2);
                std::memcpy(data + y * stride + x * 4, &pixel, 4);
            }
        }
        cairo_surface_mark_dirty(pixels);
    } else {
        // Fallback pattern: one colour over the whole image, with its top-left quarter filled in a
        // second colour.
        cairo_t *paint = cairo_create(pixels);
        cairo_set_source_rgb(paint, 0.3, 0.5, 0.7);
        cairo_paint(paint);
        cairo_set_source_rgb(paint, 0.9, 0.2, 0.1);
        cairo_rectangle(paint, 0, 0, image.pixel_width / 2.0, image.pixel_height / 2.0);
        cairo_fill(paint);
        cairo_destroy(paint);
    }
    cairo_save(cr);
    // The clip is set in page coordinates, before the translation. Save and restore keep both the
    // clip and the transform from reaching later drawing.
    if (image.clip_width > 0) {
        cairo_rectangle(cr, image.clip_x, image.clip_y, image.clip_width, image.clip_height);
        cairo_clip(cr);
    }
    cairo_translate(cr, image.x, image.y);
    // Maps the pixel grid onto the box: 40 pixels into 200 points gives 5 points per pixel.
    cairo_scale(cr, image.width / image.pixel_width, image.height / image.pixel_height);
    cairo_set_source_surface(cr, pixels, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(pixels);
}

void draw_page(cairo_t *cr, const DrawnPage &page) {
    // One font and a black source serve every text and rule on the page, since draw_image restores
    // the state it changes.
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_source_rgb(cr, 0, 0, 0);
    for (const DrawnText &text : page.texts) {
        cairo_set_font_size(cr, text.size);
        cairo_move_to(cr, text.x, text.baseline);
        cairo_show_text(cr, text.text.c_str());
    }
    for (const DrawnRule &rule : page.rules) {
        cairo_set_line_width(cr, rule.width);
        cairo_move_to(cr, rule.x0, rule.y0);
        cairo_line_to(cr, rule.x1, rule.y1);
        cairo_stroke(cr);
    }
    for (const DrawnImage &image : page.images) {
        draw_image(cr, image);
    }
    for (const DrawnLink &link : page.links) {
        std::string attributes = "rect=[" + std::to_string(link.x) + " " + std::to_string(link.y) +
                                 " " + std::to_string(link.width) + " " +
                                 std::to_string(link.height) + "] ";
        // A link at x 10, y 20, width 30, height 40 with no uri, pointing to page 2, gives
        // "rect=[10.000000 20.000000 30.000000 40.000000] dest='p2'", because to_string writes six
        // decimals.
        attributes += link.uri.empty() ? "dest='p" + std::to_string(link.page) + "'"
                                       : "uri='" + link.uri + "'";
        // The tag encloses nothing: the link's area comes from rect alone.
        cairo_tag_begin(cr, CAIRO_TAG_LINK, attributes.c_str());
        cairo_tag_end(cr, CAIRO_TAG_LINK);
    }
}

} // namespace

std::vector<std::uint8_t> draw_pdf(const std::vector<DrawnPage> &pages,
                                   const std::vector<DrawnOutline> &outline) {
    std::vector<std::uint8_t> bytes;
    const DrawnPage first = pages.empty() ? DrawnPage{} : pages.front();
    cairo_surface_t *surface =
        cairo_pdf_surface_create_for_stream(&append_bytes, &bytes, first.width, first.height);
    cairo_t *cr = cairo_create(surface);
    for (std::size_t index = 0; index < pages.size(); ++index) {
        const DrawnPage &page = pages[index];
        // The size is set for each page before drawing on it, so mixed portrait and landscape
        // pages keep their own sizes.
        cairo_pdf_surface_set_size(surface, page.width, page.height);
        // Every page carries a named destination so links and the outline can point at it.
        const std::string name = "name='p" + std::to_string(index + 1) + "'";
        cairo_tag_begin(cr, CAIRO_TAG_DEST, name.c_str());
        cairo_tag_end(cr, CAIRO_TAG_DEST);
        draw_page(cr, page);
        cairo_show_page(cr);
    }
    std::vector<int> ids;
    for (const DrawnOutline &entry : outline) {
        // parent is a 1-based index into the ids made so far. Entries A (parent 0) then B (parent
        // 1) put B under A; 0, or a number not yet made, goes to the top level.
        const int parent = entry.parent > 0 && entry.parent <= static_cast<int>(ids.size())
                               ? ids[static_cast<std::size_t>(entry.parent - 1)]
                               : CAIRO_PDF_OUTLINE_ROOT;
        const std::string link = "page=" + std::to_string(entry.page);
        ids.push_back(cairo_pdf_surface_add_outline(surface, parent, entry.title.c_str(),
                                                    link.c_str(), CAIRO_PDF_OUTLINE_FLAG_OPEN));
    }
    cairo_destroy(cr);
    // Finishing writes the rest of the file through append_bytes, so bytes is complete only after
    // this call.
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    return bytes;
}

std::string stream_object(const std::string &entries, const std::string &data) {
    // /Length is the data's byte count, for example 5 for "BT ET".
    return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
           "\nendstream";
}

std::vector<std::uint8_t> hand_written_pdf(const std::string &content, const std::string &resources,
                                           const std::vector<std::string> &extra) {
    std::vector<std::string> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources " + resources +
            " /Contents 4 0 R >>",
        stream_object("", content),
    };
    objects.insert(objects.end(), extra.begin(), extra.end());
    std::string file = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t index = 0; index < objects.size(); ++index) {
        // Each object's offset is taken before its "N 0 obj" header, which is what the
        // cross-reference table needs.
        offsets.push_back(file.size());
        file += std::to_string(index + 1) + " 0 obj\n" + objects[index] + "\nendobj\n";
    }
    const std::size_t xref = file.size();
    // The table starts with the free entry for object 0, so both it and /Size count one more than
    // the objects.
    file += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        std::string number = std::to_string(offset);
        // Each entry is exactly 20 bytes: a ten-digit zero-padded offset (9 becomes 0000000009),
        // then the generation and "n".
        file += std::string(10 - number.size(), '0') + number + " 00000 n \n";
    }
    file += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
            " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return {file.begin(), file.end()};
}

} // namespace quorvello::pdf::testing
