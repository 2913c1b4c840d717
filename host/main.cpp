// quorvello-desktop: the desktop app, run by the `quorvello` command (cli/launcher) for every
// face but `convert` and `publisher`, which it still answers itself when started with them (and
// need no display). Text recognition runs in quorvello-ocr-worker, installed beside this binary.
#include "cli/convert/convert_cli.h"
#include "cli/publisher/cli.h"
#include "engine/export/export_math.h"
#include "engine/export/pdf_font_source.h"
#include "engine/math/script_context.h"
#include "engine/pdf/runtime.h"
#include "host/app_context.h"
#include "host/assets/asset_table.h"
#include "host/assets/engine_assets.h"
#include "host/ocr/worker_recognizer.h"
#include "host/shell/desktop_app.h"
#include "platform/memory/heap_policy.h"

#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

/// The typesetter script from the asset table, or nothing when this build has none.
std::string linked_math_script() {
    return quorvello::host::assets::math_script(quorvello::host::assets::AssetTable::linked());
}

/// The PDF font's two faces from the asset table, or nothing when this build has none.
std::optional<quorvello::exports::PdfFontFiles> linked_pdf_fonts() {
    return quorvello::host::assets::pdf_font_files(quorvello::host::assets::AssetTable::linked());
}

/// The equation functions of a `convert` run, on the linked script, made on first need.
quorvello::exports::ExportMath linked_export_math() {
    std::string script = linked_math_script();
    return script.empty() ? quorvello::exports::ExportMath()
                          : quorvello::exports::export_math_from_script(std::move(script));
}

} // namespace

int main(int argc, char **argv) {
    quorvello::platform::settle_heap_policy();
    // PDF reading's process-wide state is made here, before any job thread can ask for it.
    quorvello::pdf::ensure_runtime();
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // PDF exports of the app and of `convert` read the font from the table, once, on first use.
    quorvello::exports::install_pdf_fonts(linked_pdf_fonts);
    if (!arguments.empty() && arguments.front() == "convert") {
        return quorvello::convert::run_convert_cli(
            argc, argv, linked_export_math,
            quorvello::host::ocr::worker_recognizer(
                quorvello::host::ocr::worker_settings_from_environment()));
    }
    if (!arguments.empty() && arguments.front() == "publisher") {
        return quorvello::publisher::run_publisher_cli(argc, argv);
    }

    // A peer that hangs up on a publishing exchange must fail that exchange, not end the app.
    std::signal(SIGPIPE, SIG_IGN);
    // JavaScriptCore takes the typesetter's settings only before WebKit's first engine exists.
    quorvello::math::prepare_javascript_engine();
    auto context = quorvello::host::build_app_context();
    if (!context) {
        std::fprintf(stderr, "quorvello: %s\n", context.error().c_str());
        return 101;
    }
    return quorvello::host::shell::run_desktop_app(*context, argv[0], arguments);
}
