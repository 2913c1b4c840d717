#pragma once

#include "host/assets/asset_table.h"

#include <webkit2/webkit2.h>

namespace quorvello::host::shell {

/// Serves app://localhost/… from the asset table, with the content security policy on HTML.
/// The table must outlive the context.
void register_app_scheme(WebKitWebContext *context, const assets::AssetTable &table);

} // namespace quorvello::host::shell
