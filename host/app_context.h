#pragma once

#include "host/assets/asset_table.h"

#include <expected>
#include <string>

namespace quorvello::host {

/// What start-up builds once, off the main thread: the configuration and the asset table.
struct AppContext {
    assets::AssetTable assets;
};

/// Builds the context on a thread with an 8 MiB stack and waits for it. Errors are the
/// one-line messages start-up prints before it stops.
[[nodiscard]] std::expected<AppContext, std::string> build_app_context();

} // namespace quorvello::host
