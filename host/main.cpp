// quorvello: the desktop app. `quorvello convert …` (batch conversion) and `quorvello publisher
// …` (the publishing engine on one request) are handled before any GTK set-up and need no
// display. Text recognition runs in quorvello-ocr-worker, installed beside this binary.
#include "cli/convert/convert_cli.h"
#include "cli/publisher/cli.h"
#include "engine/export/pdf_fonts.h"
#include "engine/math/script_asset.h"
#include "engine/math/script_context.h"
#include "host/app_context.h"
#include "host/assets/asset_table.h"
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
    const auto table = quorvello::host::assets::AssetTable::linked();
    if (!table.contains(quorvello::math::kScriptAssetPath)) {
        return {};
    }
    auto script = table.serve(quorvello::math::kScriptAssetPath);
    return script ? std::move(script->bytes) : std::string();
}

/// The PDF font's two faces from the asset table, or nothing when this build has none.
std::optional<quorvello::exports::PdfFontFiles> linked_pdf_fonts() {
    const auto table = quorvello::host::assets::AssetTable::linked();
    auto regular = table.exact(quorvello::exports::kPdfFontRegularAsset);
    auto bold = table.exact(quorvello::exports::kPdfFontBoldAsset);
    if (!regular || !bold) {
        return std::nullopt;
    }
    return quorvello::exports::PdfFontFiles{{regular->begin(), regular->end()},
                                            {bold->begin(), bold->end()}};
}

} // namespace

int main(int argc, char **argv) {
    quorvello::platform::settle_heap_policy();
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // PDF exports of the app and of `convert` read the font from the table, once, on first use.
    quorvello::exports::install_pdf_fonts(linked_pdf_fonts);
    if (!arguments.empty() && arguments.front() == "convert") {
        return quorvello::convert::run_convert_cli(
            argc, argv, linked_math_script(),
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
