#pragma once

#include "host/assets/asset_table.h"
#include "host/channel/byte_store.h"

#include <webkit2/webkit2.h>

namespace quorvello::host::shell {

/// Serves app://localhost/… from the asset table, with the content security policy on HTML,
/// and receives large byte arrays of the command channel: POST /.bytes/ keeps the body and
/// answers its token. (Results come back inside the command's reply.)
/// The table and the store must outlive the context.
void register_app_scheme(WebKitWebContext *context, const assets::AssetTable &table,
                         channel::ByteStore &store);

} // namespace quorvello::host::shell
