#pragma once

#include "engine/export/pdf_font_source.h"
#include "host/assets/asset_table.h"

#include <optional>
#include <string>

namespace quorvello::host::assets {

/// The typesetter script (the MathJax bundle at math::kScriptAssetPath) from `table`; empty
/// when the table has none (a build without the bundle).
[[nodiscard]] std::string math_script(const AssetTable &table);

/// The PDF font's two faces (exports::kPdfFontRegularAsset and kPdfFontBoldAsset) from `table`;
/// nothing when it lacks either.
[[nodiscard]] std::optional<exports::PdfFontFiles> pdf_font_files(const AssetTable &table);

} // namespace quorvello::host::assets
