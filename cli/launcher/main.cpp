// quorvello: the installed command. `quorvello convert …` runs here, with the engine's light
// formats linked in and the PDF and math parts loaded only when a file needs them;
// `quorvello publisher …` runs in the publisher part; every other command line is the desktop
// app, which this process becomes (execv keeps the process id) by running quorvello-desktop,
// installed beside it. So the command-line faces start without GTK and WebKitGTK.
#include "cli/convert/convert_cli.h"
#include "cli/launcher/desktop_program.h"
#include "cli/parts/lazy_parts.h"
#include "engine/export/pdf_font_source.h"
#include "host/assets/engine_assets.h"
#include "host/ocr/worker_recognizer.h"
#include "platform/memory/heap_policy.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace {

/// The PDF font's two faces from the linked table, or nothing when this build has none.
std::optional<quorvello::exports::PdfFontFiles> linked_pdf_fonts() {
    return quorvello::host::assets::pdf_font_files(quorvello::host::assets::AssetTable::linked());
}

/// The equation functions of a `convert` run: the math part on the linked script, made only
/// when an export first needs them.
quorvello::exports::ExportMath linked_export_math() {
    std::string script =
        quorvello::host::assets::math_script(quorvello::host::assets::AssetTable::linked());
    if (script.empty()) {
        return {};
    }
    return quorvello::parts::lazy_export_math(std::move(script));
}

} // namespace

int main(int argc, char **argv) {
    const std::string_view face = argc > 1 ? std::string_view(argv[1]) : std::string_view();
    if (face == "convert") {
        quorvello::platform::settle_heap_policy();
        // PDF exports read the font from the table, once, on first use.
        quorvello::exports::install_pdf_fonts(linked_pdf_fonts);
        return quorvello::convert::run_convert_cli(
            argc, argv, linked_export_math,
            quorvello::host::ocr::worker_recognizer(
                quorvello::host::ocr::worker_settings_from_environment()));
    }
    if (face == "publisher") {
        return quorvello::parts::run_publisher_part(argc, argv);
    }
    const std::string failure = quorvello::launcher::exec_desktop(argv);
    std::fprintf(stderr, "quorvello: %s\n", failure.c_str());
    return 127;
}
