/*
 * Loads the two bundled faces once per process into a private fontconfig configuration and hands
 * out Pango font maps bound to it. The first successful pdf_font_map() call stores the faces under
 * a mutex. A failed load stores nothing, so a later call may try its source again. Each call then
 * creates a fresh map on the shared configuration, and pdf_pango_context() derives a context with
 * fixed font options from such a map.
 */
#include "engine/export/pdf_fonts.h"

#include "platform/memory/memory_file.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <mutex>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>
#include <string>
#include <vector>

namespace quorvello::exports {

namespace {

/// The faces loaded for this process: the configuration holding only them and the memory
/// files their paths point into, kept for the life of the process because fontconfig and
/// FreeType open those paths whenever a face is needed.
struct LoadedFaces {
    // Never destroyed, because every font map made later points at this configuration.
    FcConfig *config = nullptr;
    std::vector<platform::MemoryFile> files;
};

std::mutex g_faces_lock;
// Set once by the first successful load and only read after that.
LoadedFaces *g_faces = nullptr;

/// Whether `path` holds a face of our family at the given weight.
bool is_our_face(const std::string &path, int weight) {
    int count = 0;
    FcPattern *pattern =
        FcFreeTypeQuery(reinterpret_cast<const FcChar8 *>(path.c_str()), 0, nullptr, &count);
    if (pattern == nullptr) {
        return false;
    }
    FcChar8 *family = nullptr;
    int found_weight = 0;
    const bool ours = FcPatternGetString(pattern, FC_FAMILY, 0, &family) == FcResultMatch &&
                      family != nullptr &&
                      std::string_view(reinterpret_cast<const char *>(family)) == kPdfFontFamily &&
                      FcPatternGetInteger(pattern, FC_WEIGHT, 0, &found_weight) == FcResultMatch &&
                      found_weight == weight;
    // The queried pattern belongs to the caller and is freed before returning.
    FcPatternDestroy(pattern);
    return ours;
}

/// Loads both faces into a fresh configuration, or nothing.
LoadedFaces *load_faces(const PdfFontFiles &files) {
    auto loaded = std::make_unique<LoadedFaces>();
    const std::pair<const std::vector<std::uint8_t> *, int> faces[] = {
        {&files.regular, FC_WEIGHT_REGULAR}, {&files.bold, FC_WEIGHT_BOLD}};
    for (const auto &[bytes, weight] : faces) {
        auto file = platform::MemoryFile::create("pdf-font", *bytes);
        if (!file || !is_our_face(file->path(), weight)) {
            return nullptr;
        }
        loaded->files.push_back(std::move(*file));
    }
    loaded->config = FcConfigCreate();
    if (loaded->config == nullptr) {
        return nullptr;
    }
    for (const platform::MemoryFile &file : loaded->files) {
        const std::string path = file.path();
        // Fontconfig reads the faces through these memory-file paths, which is why the files are
        // kept alive in LoadedFaces.
        if (!FcConfigAppFontAddFile(loaded->config,
                                    reinterpret_cast<const FcChar8 *>(path.c_str()))) {
            FcConfigDestroy(loaded->config);
            return nullptr;
        }
    }
    // Released rather than freed: the faces must outlive every map made from them.
    return loaded.release();
}

} // namespace

std::expected<platform::GObjectPtr<PangoFontMap>, jobs::Error>
pdf_font_map(const PdfFontSource &source) {
    FcConfig *config = nullptr;
    {
        const std::lock_guard lock(g_faces_lock);
        // The source is called only while nothing is loaded. Once faces exist, even an empty
        // source succeeds.
        if (g_faces == nullptr && source) {
            const std::optional<PdfFontFiles> files = source();
            if (files) {
                g_faces = load_faces(*files);
            }
        }
        if (g_faces == nullptr) {
            return std::unexpected(jobs::Error::failure(std::string(kPdfFontFailedMessage)));
        }
        config = g_faces->config;
    }
    // The map is created outside the lock; only reading the shared configuration pointer needs it.
    auto map = platform::adopt(pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT));
    if (!map) {
        return std::unexpected(jobs::Error::failure(std::string(kPdfFontFailedMessage)));
    }
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map.get()), config);
    // Pango's default of 96 dpi would turn 11 pt into 14.67 pt.
    pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(map.get()), 72.0);
    return map;
}

platform::GObjectPtr<PangoContext> pdf_pango_context(PangoFontMap &map) {
    auto context = platform::adopt(pango_font_map_create_context(&map));
    // Pango copies the options into the context, so they can be destroyed right after being set.
    cairo_font_options_t *options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context.get(), options);
    cairo_font_options_destroy(options);
    // Glyph positions keep their fractions of a point, so line widths do not depend on pixel-grid
    // rounding.
    pango_context_set_round_glyph_positions(context.get(), FALSE);
    pango_context_set_language(context.get(), pango_language_from_string("zh-cn"));
    return context;
}

} // namespace quorvello::exports
