/*
 * Reads engine inputs through AssetTable::exact, so a missing entry is reported as absent instead
 * of being replaced by the entry page.
 */
#include "host/assets/engine_assets.h"

#include "engine/math/script_asset.h"

#include <utility>

namespace quorvello::host::assets {

std::string math_script(const AssetTable &table) {
    auto script = table.exact(math::kScriptAssetPath);
    return script ? std::move(*script) : std::string();
}

std::optional<exports::PdfFontFiles> pdf_font_files(const AssetTable &table) {
    auto regular = table.exact(exports::kPdfFontRegularAsset);
    auto bold = table.exact(exports::kPdfFontBoldAsset);
    if (!regular || !bold) {
        return std::nullopt;
    }
    // Both faces must be present. Each decoded string is copied by iterator range into the font
    // files.
    return exports::PdfFontFiles{{regular->begin(), regular->end()}, {bold->begin(), bold->end()}};
}

} // namespace quorvello::host::assets
