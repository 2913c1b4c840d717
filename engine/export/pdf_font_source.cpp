/*
 * Keeps the one process-wide font source, assigning and reading it under the same mutex so those
 * two steps never overlap.
 */
#include "engine/export/pdf_font_source.h"

#include <mutex>
#include <utility>

namespace quorvello::exports {

namespace {

std::mutex g_installed_lock;
PdfFontSource g_installed;

} // namespace

void install_pdf_fonts(PdfFontSource source) {
    const std::lock_guard lock(g_installed_lock);
    g_installed = std::move(source);
}

const PdfFontSource &installed_pdf_fonts() {
    const std::lock_guard lock(g_installed_lock);
    return g_installed;
}

} // namespace quorvello::exports
