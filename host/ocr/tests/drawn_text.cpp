/*
 * Test helpers for text recognition. draw_text lays out text with Pango on a Cairo surface and
 * converts it to a straight-alpha RGBA raster, which png_of and jpeg_with_orientation encode.
 * character_error_rate scores recognized text against the drawn text by edit distance.
 * tesseract_command_text runs the tesseract command on an image file and returns what it prints.
 */
#include "host/ocr/tests/drawn_text.h"

#include <cairo.h>
#include <pango/pangocairo.h>
#include <png.h>

#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace quorvello::host::ocr::testing {

quorvello::ocr::Raster draw_text(const std::string &text, const std::string &font,
                                 std::uint32_t width, std::uint32_t height, Background background) {
    cairo_surface_t *surface = cairo_image_surface_create(
        CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height));
    cairo_t *cr = cairo_create(surface);
    // Without the white fill the surface stays fully transparent, since a new Cairo image surface
    // starts cleared.
    if (background == Background::White) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
    }
    cairo_set_source_rgb(cr, 0, 0, 0);
    PangoLayout *layout = pango_cairo_create_layout(cr);
    PangoFontDescription *description = pango_font_description_from_string(font.c_str());
    pango_layout_set_font_description(layout, description);
    // Text starts 40 pixels in and wraps at width minus 80, leaving a 40-pixel margin on each
    // side; PANGO_SCALE turns pixels into Pango units.
    pango_layout_set_width(layout, static_cast<int>(width - 80) * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_text(layout, text.c_str(), -1);
    cairo_move_to(cr, 40, 40);
    pango_cairo_show_layout(cr, layout);
    pango_font_description_free(description);
    g_object_unref(layout);
    cairo_destroy(cr);
    // Flushing completes pending drawing before the pixel data is read directly.
    cairo_surface_flush(surface);

    quorvello::ocr::Raster raster;
    raster.width = width;
    raster.height = height;
    raster.rgba.resize(std::size_t{width} * height * 4);
    const unsigned char *data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (std::uint32_t y = 0; y < height; ++y) {
        // Rows are stepped by the stride, which can be wider than width * 4.
        const auto *row = reinterpret_cast<const std::uint32_t *>(data + y * stride);
        for (std::uint32_t x = 0; x < width; ++x) {
            // Cairo stores premultiplied ARGB in native order.
            const std::uint32_t pixel = row[x];
            const unsigned a = pixel >> 24;
            std::uint8_t *out = raster.rgba.data() + (std::size_t{y} * width + x) * 4;
            for (int c = 0; c < 3; ++c) {
                // c = 0, 1, 2 shifts by 16, 8, 0 for red, green and blue; un-premultiplying alpha
                // 128 with a stored red of 64 gives 64 * 255 / 128 = 127.
                const unsigned premultiplied = (pixel >> (16 - 8 * c)) & 0xFF;
                out[c] = static_cast<std::uint8_t>(a == 0 ? 0 : premultiplied * 255 / a);
            }
            out[3] = static_cast<std::uint8_t>(a);
        }
    }
    cairo_surface_destroy(surface);
    return raster;
}

Bytes png_of(const quorvello::ocr::Raster &raster) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = raster.width;
    image.height = raster.height;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // The first call, with no buffer, only reports the size needed; the second encodes into a
    // buffer of that size and sets size to the bytes written.
    png_image_write_to_memory(&image, nullptr, &size, 0, raster.rgba.data(), 0, nullptr);
    Bytes bytes(size);
    if (png_image_write_to_memory(&image, bytes.data(), &size, 0, raster.rgba.data(), 0, nullptr) ==
        0) {
        throw std::runtime_error("PNG encoding failed");
    }
    bytes.resize(size);
    return bytes;
}

Bytes jpeg_with_orientation(const quorvello::ocr::Raster &raster, int orientation) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = raster.width;
    info.image_height = raster.height;
    // Four RGBA input components need JCS_EXT_RGBA, a libjpeg-turbo color space.
    info.input_components = 4;
    info.in_color_space = JCS_EXT_RGBA;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    // "Exif\0\0", a little-endian TIFF header, one directory with the orientation entry.
    const unsigned char exif[] = {'E', 'x',  'i',  'f', 0,
                                  0,   'I',  'I',  42,  0,
                                  8,   0,    0,    0,   1,
                                  0,   0x12, 0x01, 3,   0,
                                  1,   0,    0,    0,   static_cast<unsigned char>(orientation),
                                  0,   0,    0,    0,   0,
                                  0,   0};
    // The APP1 marker goes after jpeg_start_compress and before the first scanline, the point
    // where libjpeg accepts extra markers.
    jpeg_write_marker(&info, JPEG_APP0 + 1, exif, sizeof exif);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(raster.rgba.data() +
                                            std::size_t{info.next_scanline} * raster.width * 4);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    // The bytes are copied out of the buffer jpeg_mem_dest allocated before that buffer is
    // released with free.
    Bytes bytes(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return bytes;
}

namespace {

std::u32string code_points_without_space(const std::string &text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte picks the sequence length and the mask keeps its payload bits: 0xC3 0xA9
        // gives length 2, 0xC3 & 0x1F = 3, then (3 << 6) | 0x29 = 0xE9.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t cp = length == 1 ? lead : lead & (0xFF >> (length + 1));
        for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        i += length;
        // Spaces, tabs, line and form breaks and U+3000 are dropped, so layout spacing never
        // counts as an error.
        if (cp != ' ' && cp != '\n' && cp != '\t' && cp != '\r' && cp != '\f' && cp != 0x3000) {
            out += cp;
        }
    }
    return out;
}

} // namespace

double character_error_rate(const std::string &recognized, const std::string &drawn) {
    const std::u32string a = code_points_without_space(recognized);
    const std::u32string b = code_points_without_space(drawn);
    std::vector<std::size_t> previous(b.size() + 1);
    std::vector<std::size_t> current(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        previous[j] = j;
    }
    // Two rolling rows of the edit-distance table; after each swap, previous holds the finished
    // row.
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1,
                                   previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
        }
        std::swap(previous, current);
    }
    // Example: recognized "cat" against drawn "cart" needs one insertion, so 1 / 4 = 0.25; an
    // empty drawn text scores 1.0, and much longer recognized text can score above 1.
    return b.empty() ? 1.0 : static_cast<double>(previous[b.size()]) / b.size();
}

std::string tesseract_command_text(const std::string &path, const std::string &language) {
    // OMP_THREAD_LIMIT=1 keeps tesseract to one OpenMP thread, and its error output is discarded,
    // so only the recognized text is read back.
    const std::string command = "OMP_THREAD_LIMIT=1 tesseract '" + path + "' stdout --oem 1 -l " +
                                language + " 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE *)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) {
        throw std::runtime_error("tesseract did not start");
    }
    std::string out;
    char buffer[4096];
    while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe.get())) {
        out.append(buffer, got);
    }
    return out;
}

} // namespace quorvello::host::ocr::testing
