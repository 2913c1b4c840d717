#pragma once

#include "host/assets/asset_table.h"
#include "host/commands/preview_typesetter.h"

#include <expected>
#include <memory>
#include <string>

namespace quorvello::host {

/// What start-up builds once, off the main thread: the configuration, the asset table and
/// the preview's typesetter (from the table's MathJax bundle; absent when the bundle is).
struct AppContext {
    assets::AssetTable assets;
    std::unique_ptr<commands::PreviewTypesetter> preview_typesetter;
};

/// Builds the context on a thread with an 8 MiB stack and waits for it. Errors are the
/// one-line messages start-up prints before it stops.
[[nodiscard]] std::expected<AppContext, std::string> build_app_context();

} // namespace quorvello::host
